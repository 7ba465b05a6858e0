/*
 * Decides the single status line shown for the search model's download and the index keeper's
 * preparation. Signals from both sources and the setters lead to update(), which takes a snapshot
 * of the inputs, lets the static line() choose the content and emits changed() only if that
 * content differs. Choices made on the line come back through act(), which passes them to the
 * download. Text and priority depend only on the arguments of the static functions, so they can be
 * worked out without live objects.
 */
#include "onboarding/SyncLineModel.h"

#include <cmath>

#include "engine/index/IndexKeeper.h"

namespace velmo {

using Kind = SyncLineContent::Kind;
using Action = SyncLineContent::Action;

SyncLineModel::SyncLineModel(QObject* parent) : QObject(parent) {}

// Decimal gigabytes with one digit: 1,500,000,000 bytes gives "1.5".
QString SyncLineModel::gigabytes(qint64 bytes) { return QString::asprintf("%.1f", double(bytes) / 1'000'000'000.0); }

// The divisor is at least 1, so a total that is still zero does not divide by zero; 0 of 0 gives
// 0.
double SyncLineModel::fraction(qint64 done, qint64 total) { return double(done) / double(std::max<qint64>(total, 1)); }

// Cuts off instead of rounding, so 0.999 reads "99%" and "100%" does not appear before progress
// reaches 1.
QString SyncLineModel::percent(double progress) {
    return QString::number(qint64(std::trunc(progress * 100))) + QLatin1Char('%');
}

// Returning nullopt means the download has nothing to say, and line() may then show the keeper's
// step. Any content returned here takes the place of that step.
std::optional<SyncLineContent> SyncLineModel::modelLine(const ModelDownload::State& state, qint64 done, qint64 total,
                                                         bool onlyVoice) {
    if (onlyVoice)
        return std::nullopt;
    using S = ModelDownload::State::Kind;
    const QString size = gigabytes(total);
    auto prompt = [](QString text, QString primary, Action action) {
        SyncLineContent c;
        c.kind = Kind::prompt;
        c.text = std::move(text);
        c.primary = std::move(primary);
        c.primaryAction = action;
        return c;
    };
    auto bar = [&](QString text) {
        SyncLineContent c;
        c.kind = Kind::bar;
        c.text = std::move(text);
        c.busy = true;
        c.progress = fraction(done, total);
        return c;
    };
    switch (state.kind) {
    case S::waiting:
        // While waiting, the gate decides the line. Lack of space offers another check, an
        // expensive network offers a choice, and being offline gives a note without buttons. An
        // open gate needs no line.
        switch (state.gate.kind) {
        case ModelGate::Kind::space:
            return prompt(QStringLiteral("검색 모델을 받으려면 공간이 ") + gigabytes(state.gate.missing) +
                              QStringLiteral("GB 더 필요해요."),
                          QStringLiteral("다시 확인"), Action::start);
        case ModelGate::Kind::go:
            return std::nullopt;
        case ModelGate::Kind::expensive: {
            SyncLineContent c = prompt(QStringLiteral("검색 모델 ") + size +
                                           QStringLiteral("GB를 받아야 해요. 지금 쓰는 네트워크에서는 데이터 요금이 나올 수 있어요."),
                                       QStringLiteral("지금 받기"), Action::force);
            // The only prompt with two buttons: the primary one forces the download on this
            // network, the secondary one puts it off and leads to the state handled under later
            // below.
            c.secondary = QStringLiteral("Wi-Fi에서 받기");
            c.secondaryAction = Action::later;
            return c;
        }
        case ModelGate::Kind::offline: {
            SyncLineContent c;
            c.kind = Kind::note;
            c.text = QStringLiteral("인터넷에 연결되면 검색 모델을 이어서 받아요.");
            return c;
        }
        }
        return std::nullopt;
    case S::failed:
        return prompt(QStringLiteral("검색 모델을 받지 못했어요. ") + state.text + QLatin1Char('.'),
                      QStringLiteral("다시 받기"), Action::start);
    case S::idle:
    case S::ready:
        return std::nullopt;
    case S::later:
        return prompt(QStringLiteral("Wi-Fi에 연결되면 검색 모델을 받아요."), QStringLiteral("지금 받기"), Action::force);
    case S::downloading:
        return bar(QStringLiteral("검색 모델 받는 중 · ") + gigabytes(done) + QStringLiteral(" / ") + size +
                   QStringLiteral("GB"));
    // Verification keeps the bar and still takes its progress from the downloaded and total bytes.
    case S::verifying:
        return bar(QStringLiteral("검색 모델을 확인하고 있어요"));
    }
    return std::nullopt;
}

// The download comes first: if it failed while the keeper is indexing, the retry prompt is shown
// and the step stays hidden. The done flag silences only the keeper's step, not a download
// message.
SyncLineContent SyncLineModel::line(const SyncLineInputs& in) {
    if (in.download)
        if (auto model = modelLine(*in.download, in.downloaded, in.total, in.onlyVoice))
            return *model;
    if (!in.done && in.step) {
        SyncLineContent c;
        c.kind = Kind::bar;
        c.text = QStringLiteral("준비하고 있어요 · ") + *in.step;
        c.busy = true;
        // Without progress figures the field keeps its default while the line still counts as
        // busy.
        if (in.progress)
            c.progress = fraction(in.progress->done, in.progress->total);
        return c;
    }
    return {};
}

QString SyncLineModel::kindName() const {
    switch (content_.kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::prompt:
        return QStringLiteral("prompt");
    case Kind::note:
        return QStringLiteral("note");
    case Kind::bar:
        return QStringLiteral("bar");
    }
    return {};
}

void SyncLineModel::setKeeper(IndexKeeper* keeper) {
    if (keeper_ == keeper)
        return;
    // The old keeper is disconnected before the pointer changes, so its later signals cannot
    // update a line that no longer describes it.
    for (auto& c : keeperWatch_)
        disconnect(c);
    keeper_ = keeper;
    if (keeper_) {
        keeperWatch_[0] = connect(keeper_, &IndexKeeper::stepChanged, this, &SyncLineModel::update);
        keeperWatch_[1] = connect(keeper_, &IndexKeeper::progressChanged, this, &SyncLineModel::update);
    }
    emit inputsChanged();
    update();
}

void SyncLineModel::setDownload(ModelDownload* download) {
    if (download_ == download)
        return;
    for (auto& c : downloadWatch_)
        disconnect(c);
    download_ = download;
    if (download_) {
        downloadWatch_[0] = connect(download_, &ModelDownload::stateChanged, this, &SyncLineModel::update);
        downloadWatch_[1] = connect(download_, &ModelDownload::doneChanged, this, &SyncLineModel::update);
        downloadWatch_[2] = connect(download_, &ModelDownload::onlyVoiceChanged, this, &SyncLineModel::update);
    }
    // inputsChanged() reports the new source even when the visible line stays the same; update()
    // decides separately whether changed() follows.
    emit inputsChanged();
    update();
}

QObject* SyncLineModel::keeperObject() const { return keeper_; }
// An object of another type casts to null, so passing one clears the keeper instead of keeping the
// previous one. The download setter below works the same way.
void SyncLineModel::setKeeperObject(QObject* keeper) { setKeeper(qobject_cast<IndexKeeper*>(keeper)); }
QObject* SyncLineModel::downloadObject() const { return download_; }
void SyncLineModel::setDownloadObject(QObject* download) { setDownload(qobject_cast<ModelDownload*>(download)); }

void SyncLineModel::setDone(bool done) {
    if (done_ == done)
        return;
    done_ = done;
    emit inputsChanged();
    update();
}

void SyncLineModel::update() {
    SyncLineInputs in;
    if (download_) {
        in.download = download_->state();
        in.downloaded = download_->done();
        in.total = download_->total();
        in.onlyVoice = download_->onlyVoice();
    }
    in.done = done_;
    if (keeper_) {
        in.step = keeper_->step();
        in.progress = keeper_->progress();
    }
    SyncLineContent next = line(in);
    // The sources can signal without affecting the line, for instance when the step changes while
    // a download prompt covers it. Comparing first avoids needless notifications.
    if (next == content_)
        return;
    content_ = std::move(next);
    emit changed();
}

// Does not touch the content itself; the line changes when the download reports its new state
// through stateChanged. Without a download, actions are dropped.
void SyncLineModel::act(Action action) {
    if (!download_)
        return;
    switch (action) {
    case Action::none:
        break;
    case Action::start:
        download_->start(false);
        break;
    case Action::force:
        download_->start(true);
        break;
    case Action::later:
        download_->setState(ModelDownload::State::later());
        break;
    }
}

}  // namespace velmo
