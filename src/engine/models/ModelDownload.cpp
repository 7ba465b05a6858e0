/*
 * Brings the missing model files onto the disk and tells the user interface how far it is. start()
 * lets ModelManifest::admit decide, run() spawns the runAll coroutine, and runAll walks the packs
 * file by file, one transfer at a time. fetch() fills a ".part" file, hashes it on another thread
 * and renames it to its final name only when the digest matches. The coroutines hold a QPointer
 * and test it after each wait, because the object may be destroyed meanwhile. Progress is counted
 * over all packs, so done_ has to be right before a transfer takes its base from it.
 */
#include "engine/models/ModelDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analytics/Analytics.h"
#include "platform/Cancellation.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/OffThread.h"
#include "platform/PlatformError.h"
#include "platform/Spawn.h"
#include "platform/KoreanParticle.h"

namespace velmo {

namespace {

// Hashing reads 8 MiB at a time, so memory use does not grow with the model.
constexpr qint64 kHashChunk = 8'388'608;
// Qt aborts a request after this long without any bytes moving; it is no limit on the whole
// transfer, which may take far longer.
constexpr int kIdleTimeoutMs = 60'000;
constexpr qint64 kReportEveryMs = 250;

QString partPath(const ModelPack& pack, const ModelFile& file) {
    return pack.dir + QLatin1Char('/') + file.name + QStringLiteral(".part");
}
QString destPath(const ModelPack& pack, const ModelFile& file) { return pack.dir + QLatin1Char('/') + file.name; }

// One ranged transfer into a ".part" file: the body is appended chunk by chunk as it
// arrives, never held whole. A 206 continues the part; a 200 means the server sends the
// whole file, so the part starts over; any other status ends the transfer.
QCoro::Task<void> fetchFile(QNetworkAccessManager* network, Clock* clock, QUrl url, QString part, qint64 offset,
                            std::function<void(qint64)> progress) {
    // Only a regular file of its own, never through a link: the transfer cuts and appends.
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        throw PlatformError(1, QStringLiteral("cannot open %1: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno))));
    // O_NOFOLLOW refuses a link, but a FIFO or a device can still be opened, and O_NONBLOCK keeps
    // that open from hanging. fstat examines the descriptor itself, so the check concerns the very
    // file that was opened.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw PlatformError(1, QStringLiteral("cannot open %1: not a regular file").arg(part));
    }
    auto file = std::make_shared<QFile>(part);
    // AutoCloseHandle hands the descriptor to the QFile, so the throws further down need no close.
    // When this open fails the descriptor is still ours and is closed by hand.
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PlatformError(1, QStringLiteral("cannot open %1: %2").arg(part, file->errorString()));
    }
    // File length, write position and requested range must agree: with an offset of 300 the part
    // is cut to 300 bytes, writing begins at byte 300 and the request asks for "bytes=300-".
    if (!file->resize(offset) || !file->seek(offset))
        throw PlatformError(1, QStringLiteral("cannot cut %1: %2").arg(part, file->errorString()));

    QNetworkRequest request(url);
    request.setTransferTimeout(kIdleTimeoutMs);
    if (offset != 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    QNetworkReply* reply = network->get(request);

    // Held by shared_ptr because both the reply's handlers and the coroutine read and write it.
    struct Shared {
        qint64 written = 0;
        bool headSeen = false;
        std::optional<ModelDownload::DownloadError> failure;
        std::optional<QString> writeError;
        // Far enough in the past that the first chunk is reported at once; half of the minimum
        // keeps `now - lastReport` from overflowing.
        qint64 lastReport = std::numeric_limits<qint64>::min() / 2;
    };
    auto st = std::make_shared<Shared>();
    st->written = offset;

    // Judges the status once, before any body byte is written; later calls repeat that verdict. An
    // answer without an HTTP status becomes http(0).
    auto acceptHead = [reply, file, st]() -> bool {
        if (st->headSeen)
            return !st->failure;
        st->headSeen = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            st->failure = ModelDownload::DownloadError::http(0);
            return false;
        }
        const int code = status.toInt();
        if (code == 206)
            return true;
        if (code == 200) {
            if (st->written > 0) {
                // Best effort: the whole file follows, so the part begins again.
                file->resize(0);
                file->seek(0);
                st->written = 0;
            }
            return true;
        }
        st->failure = ModelDownload::DownloadError::http(code);
        return false;
    };
    // Runs on each readyRead and once more after the end. A refused answer's body is never
    // written, so an error page cannot spoil a part that a later run may continue.
    auto take = [reply, file, st, clock, progress, acceptHead]() {
        if (st->failure || st->writeError)
            return;
        // The transfer is stopped once this signal has been handled: aborting from inside
        // it makes the reply report its error twice.
        auto stop = [reply]() {
            // The reply is the timer's context, so the abort is dropped if the reply is deleted
            // first; it may also have finished by itself before the timer fires.
            QTimer::singleShot(0, reply, [reply]() {
                if (!reply->isFinished())
                    reply->abort();
            });
        };
        if (!acceptHead()) {
            stop();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        if (file->write(chunk) != chunk.size()) {
            st->writeError = file->errorString();
            stop();
            return;
        }
        // Counts from the start of the file, resumed bytes included, which is what the progress
        // callback expects.
        st->written += chunk.size();
        const qint64 now = clock->elapsedMs();
        if (now - st->lastReport > kReportEveryMs) {
            st->lastReport = now;
            progress(st->written);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    // -1 sets no limit on this wait; a silent server is ended by the request's transfer timeout.
    if (!reply->isFinished()) {
        auto waiting = qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
        co_await std::move(waiting);
    }
    // Whatever arrived together with the end.
    if (reply->bytesAvailable() > 0)
        take();
    // An answer without a body never reaches acceptHead through take(), so an empty 404 is judged
    // here. Without any status the reply's own error is left to speak below.
    if (!st->headSeen && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        acceptHead();
    // Not subject to the report interval, so the last bytes are counted even when they came within
    // 250 ms of the previous report.
    progress(st->written);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->disconnect();
    reply->deleteLater();
    // Closing flushes buffered bytes, which must be in the file before it is opened again by path
    // for hashing.
    file->close();

    // Our own verdict goes first: an abort from take() also leaves a cancellation error on the
    // reply, which would hide the real reason.
    if (st->failure)
        throw *st->failure;
    if (st->writeError)
        throw PlatformError(2, QStringLiteral("cannot write %1: %2").arg(part, *st->writeError));
    // The part stays on the disk, so the next run can continue from the bytes that did arrive.
    if (error != QNetworkReply::NoError)
        throw PlatformError(3, errorText);
}

// An empty `error` means the digest is valid.
struct HashResult {
    QString digest;
    QString error;
};

QCoro::Task<HashResult> hashOffThread(QString path) {
    QFuture<HashResult> future = OffThread::run([path] {
        HashResult result;
        // The failure is caught on the worker and travels back as text, so no exception has to
        // cross the future.
        try {
            result.digest = ModelDownload::sha256(path);
        } catch (const PlatformError& e) {
            result.error = e.description;
        }
        return result;
    });
    auto waiting = qCoro(future).waitForFinished();
    HashResult result = co_await std::move(waiting);
    co_return result;
}

}  // namespace

// ---- values -----------------------------------------------------------------------------

QString ModelDownload::State::name() const {
    switch (kind) {
    case Kind::waiting:
        return QStringLiteral("waiting");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::later:
        return QStringLiteral("later");
    case Kind::downloading:
        return QStringLiteral("downloading");
    case Kind::verifying:
        return QStringLiteral("verifying");
    }
    return {};
}

QString ModelDownload::DownloadError::description() const {
    if (kind == Kind::http)
        return QStringLiteral("서버가 %1 답했어요").arg(KoreanParticle::join(QString::number(status), KoreanParticle::Pair::euroRo));
    return QStringLiteral("받은 파일이 깨졌어요");
}

QString ModelDownload::DownloadError::toString() const {
    if (kind == Kind::http)
        return QStringLiteral("http(%1)").arg(status);
    return QStringLiteral("corrupt(%1)").arg(file);
}

// ---- construction -----------------------------------------------------------------------

ModelDownload::ModelDownload(const QProcessEnvironment& env, const QString& home, Services services, QObject* parent)
    : QObject(parent), packs_(ModelManifest::packs(env, home)) {
    init(services);
}

ModelDownload::ModelDownload(QList<ModelPack> packs, Services services, QObject* parent)
    : QObject(parent), packs_(std::move(packs)) {
    init(services);
}

ModelDownload::~ModelDownload() = default;

void ModelDownload::init(Services services) {
    clock_ = services.clock ? services.clock : Clock::system();
    probe_ = services.probe ? services.probe : FreeSpaceProbe::system();
    network_ = services.network ? services.network : &Http::manager();
    // Only a monitor made here gets this object as parent; one passed in keeps its owner.
    monitor_ = services.monitor ? services.monitor : new SystemNetworkMonitor(this);
    total_ = ModelManifest::total(packs_);
    // An empty pack list counts as complete, so such an object starts out ready.
    bool complete = true;
    for (const auto& p : packs_)
        complete = complete && ModelManifest::installed(p.files, p.dir);
    if (complete)
        state_ = State::ready();
    onlyVoice_ = onlyVoice(packs_);
    // Each report is handled in a turn of its own on the main thread.
    connect(monitor_, &NetworkMonitor::pathChanged, this, [this](NetworkPath path) {
        QTimer::singleShot(0, this, [this, path]() { pathChanged(path); });
    });
    // Started after the connection, so a report made during start() is not lost.
    monitor_->start();
}

qint64 ModelDownload::voiceTotal() const {
    qint64 sum = 0;
    for (const auto& p : packs_)
        if (p.name == QLatin1String("voice"))
            sum += ModelManifest::total({p});
    return sum;
}

// The new values are stored before the signals go out, so a listener reads the current state.
// onlyVoice is worked out from the disk on every call, even for an equal state, since a file
// renamed into place may have completed a pack.
void ModelDownload::setState(const State& state) {
    const bool changed = !(state_ == state);
    state_ = state;
    const bool voice = onlyVoice(packs_);
    if (changed)
        emit stateChanged();
    if (voice != onlyVoice_) {
        onlyVoice_ = voice;
        emit onlyVoiceChanged();
    }
}

void ModelDownload::setDone(qint64 done) {
    if (done == done_)
        return;
    done_ = done;
    emit doneChanged();
}

qint64 ModelDownload::presentBytes() const {
    qint64 missing = 0;
    for (const auto& p : packs_)
        missing += ModelManifest::remaining(p.files, p.dir);
    return total_ - missing;
}

// ---- rules ------------------------------------------------------------------------------

bool ModelDownload::onlyVoice(const QList<ModelPack>& packs) {
    // Both packs have to be in the list: without a "voice" pack nothing counts as incomplete and
    // the answer is false.
    bool searchComplete = false;
    bool voiceIncomplete = false;
    for (const auto& p : packs) {
        const bool complete = ModelManifest::installed(p.files, p.dir);
        if (p.name == QLatin1String("search") && complete)
            searchComplete = true;
        if (p.name == QLatin1String("voice") && !complete)
            voiceIncomplete = true;
    }
    return searchComplete && voiceIncomplete;
}

qint64 ModelDownload::freeSpace() const {
    if (packs_.isEmpty())
        return -1;
    // The first incomplete pack is the one fetched next; when all are installed the first pack
    // stands in.
    const ModelPack* target = &packs_.first();
    for (const auto& p : packs_) {
        if (!ModelManifest::installed(p.files, p.dir)) {
            target = &p;
            break;
        }
    }
    // The pack folder may not exist until runAll makes it, so its parent is measured instead:
    // "/a/models" for "/a/models/voice".
    const QString where = QFileInfo::exists(target->dir) ? target->dir : QFileInfo(target->dir).absolutePath();
    return probe_->available(where).value_or(-1);
}

std::optional<ModelDownload::VoiceRow> ModelDownload::voiceRow(const State& state, qint64 done, qint64 total) {
    auto progressRow = [](qint64 d, qint64 t) {
        VoiceRow row;
        // A total below 1 gives 0 rather than a division by zero, and the cap keeps the bar at
        // 100% at most. The percentage is cut while the megabytes (10^6 bytes) are rounded:
        // 149,600,000 of 300,000,000 shows "49%" and "150MB / 300MB".
        const double fraction = t < 1 ? 0.0 : std::min(1.0, static_cast<double>(d) / static_cast<double>(t));
        row.fraction = fraction;
        row.percent = QString::number(static_cast<qint64>(fraction * 100)) + QStringLiteral("%");
        row.title = QStringLiteral("보이스 모델 받는 중");
        row.detail = QString::number(std::llround(static_cast<double>(d) / 1e6)) + QStringLiteral("MB / ") +
                     QString::number(std::llround(static_cast<double>(t) / 1e6)) +
                     QStringLiteral("MB · 다 받으면 다음 회의부터 누가 말했는지 나눠 보여 줘요");
        row.failed = false;
        return row;
    };
    switch (state.kind) {
    case State::Kind::failed:
        return VoiceRow{QStringLiteral("보이스 모델을 받지 못했어요"), std::nullopt, std::nullopt, state.text, true};
    case State::Kind::downloading:
        return progressRow(done, total);
    case State::Kind::verifying:
        // The bar stays full while hashing, whatever `done` says.
        return progressRow(total, total);
    default:
        return std::nullopt;
    }
}

QString ModelDownload::sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(4, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer;
    for (;;) {
        buffer = file.read(kHashChunk);
        // An empty read means either the end or a failure; without the error check a half-read
        // file would yield a digest that looks valid.
        if (buffer.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw PlatformError(4, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            break;
        }
        hash.addData(buffer);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// ---- running ----------------------------------------------------------------------------

void ModelDownload::start(bool force) {
    using K = State::Kind;
    // A run in progress is left alone, so two runs never write the same part. Waiting, failed,
    // idle and later all go on to a new attempt.
    if (state_.kind == K::ready || state_.kind == K::downloading || state_.kind == K::verifying)
        return;
    bool complete = true;
    for (const auto& p : packs_)
        complete = complete && ModelManifest::installed(p.files, p.dir);
    if (complete) {
        setState(State::ready());
        return;
    }
    const ModelGate gate = ModelManifest::admit(packs_, freeSpace(), path_, force);
    if (gate.kind == ModelGate::Kind::go) {
        run();
        return;
    }
    // The gate is kept in the state, where pathChanged() looks for the offline one.
    setState(State::waiting(gate));
    Log::info(QStringLiteral("model download waits: ") + gate.toString());
}

void ModelDownload::pathChanged(const NetworkPath& path) {
    // Stored before start(), which passes path_ to the admission.
    path_ = path;
    if (state_ == State::waiting(ModelGate::offline()) && path.satisfied) {
        start(false);
        return;
    }
    // A postponed download resumes only on a network that is neither expensive nor constrained,
    // and still has to pass the admission because force is false.
    if (state_.kind == State::Kind::later && path.satisfied && !path.expensive && !path.constrained)
        start(false);
}

void ModelDownload::run() {
    // Set before the coroutine is spawned, so a second start() already sees a run under way.
    setState(State::downloading());
    // `resumed` and the base in fetch() are both taken from done_, so it is refreshed from the
    // disk first.
    setDone(presentBytes());
    const bool resumed = done_ > 0;
    const QDateTime started = clock_->now();
    Log::info(QStringLiteral("model download: %1 of %2 bytes already here").arg(done_).arg(total_));
    QPointer<ModelDownload> self(this);
    spawnOnMain([self, resumed, started]() { return runAll(self, resumed, started); });
}

QCoro::Task<void> ModelDownload::runAll(QPointer<ModelDownload> self, bool resumed, QDateTime started) {
    if (!self)
        co_return;
    std::optional<QString> failure;  // the log form of the error
    std::optional<QString> shown;    // what the user sees
    try {
        // A copy, because the object and its list may disappear while the loop is suspended in a
        // fetch.
        const QList<ModelPack> packs = self->packs_;
        for (const ModelPack& pack : packs) {
            if (!QDir().mkpath(pack.dir))
                throw PlatformError(5, QStringLiteral("cannot make %1").arg(pack.dir));
            for (const ModelFile& file : pack.files) {
                // Files already in place are skipped, so a run after a failure takes up at the
                // first one missing.
                if (ModelManifest::have(file, pack.dir))
                    continue;
                auto fetching = fetch(self, file, pack, true);
                co_await std::move(fetching);
                if (!self)
                    co_return;
            }
        }
    } catch (const Cancelled&) {
        // fetch() throws this once the object is gone; there is no state left to set.
        co_return;
    } catch (const DownloadError& e) {
        failure = e.toString();
        shown = e.description();
    } catch (const PlatformError& e) {
        // Only DownloadError brings words for the user; the other failures are logged in detail
        // and shown as the general text below.
        failure = e.description;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        Log::info(QStringLiteral("model download failed: ") + *failure);
        // With no network report yet the failure is shown as such. When the path is known to be
        // down the state waits as offline instead, which lets pathChanged() start again by itself.
        if (!self->path_ || self->path_->satisfied)
            self->setState(State::failed(shown.value_or(QStringLiteral("받지 못했어요"))));
        else
            self->setState(State::waiting(ModelGate::offline()));
        co_return;
    }
    self->setState(State::ready());
    Log::info(QStringLiteral("model download: ready"));
    const int seconds = static_cast<int>(started.msecsTo(self->clock_->now()) / 1000);
    if (Analytics::sink)
        Analytics::sink(AnalyticsEvent::modelDownloaded(resumed, seconds));
    if (self->onReady)
        self->onReady();
}

QCoro::Task<void> ModelDownload::fetch(QPointer<ModelDownload> self, ModelFile file, ModelPack pack, bool retry) {
    const QString part = partPath(pack, file);
    const QString dest = destPath(pack, file);
    // The part is Velmo's own: a link (or a FIFO) in its place is removed, what a link
    // points at staying as it was, and the file is fetched from its start.
    if (const QFileInfo at(part); at.isSymLink() || (at.exists() && !at.isFile() && !at.isDir())) {
        // A directory in that place is not removed; it fails later at the open.
        if (QFile::remove(part)) {
            Log::info(QStringLiteral("model download: %1.part was not a file of its own, removed").arg(file.name));
            // The base below is taken from done_, so it must reflect the disk after the removal.
            self->setDone(self->presentBytes());
        }
    }
    const qint64 partSize = ModelManifest::size(part);
    // A part of full size or more needs no transfer and goes straight to the hash, which decides
    // whether it is kept.
    if (partSize < file.size) {
        const qint64 have = std::max<qint64>(0, partSize);
        // The share of done_ that does not belong to this part. With done_ at 700 and a part of
        // 200 the base is 500, so 250 bytes written show as 750; if the server starts the file
        // over, the figure falls back towards 500.
        const qint64 base = self->done_ - have;
        auto progress = [self, base](qint64 written) {
            if (self)
                self->setDone(base + written);
        };
        auto transfer = fetchFile(self->network_, self->clock_, pack.url(file), part, have, progress);
        co_await std::move(transfer);
        if (!self)
            throw Cancelled();
    }
    self->setState(State::verifying());
    auto hashing = hashOffThread(part);
    const HashResult hash = co_await std::move(hashing);
    if (!self)
        throw Cancelled();
    // A failed read says nothing about the content, so the part is kept.
    if (!hash.error.isEmpty())
        throw PlatformError(4, hash.error);
    if (hash.digest == file.sha256) {
        // QFile::rename does not replace an existing file, so an old one has to go first.
        if (QFileInfo::exists(dest))
            QFile::remove(dest);
        if (!QFile::rename(part, dest))
            throw PlatformError(6, QStringLiteral("cannot move %1 into place").arg(part));
        // Returns to downloading for the next file; this call also rechecks onlyVoice now that the
        // rename is done.
        self->setState(State::downloading());
        co_return;
    }
    // Left in place, a part of full size would skip the transfer and fail the same hash again. Its
    // bytes leave the progress as well.
    QFile::remove(part);
    self->setDone(self->presentBytes());
    // The first call comes with retry true and the second with false, so one run fetches a file at
    // most twice before reporting it corrupt.
    if (!retry)
        throw DownloadError::corrupt(file.name);
    Log::info(QStringLiteral("model download: %1 did not match its hash, fetching it again").arg(file.name));
    self->setState(State::downloading());
    auto again = fetch(self, file, pack, false);
    co_await std::move(again);
}

}  // namespace velmo
