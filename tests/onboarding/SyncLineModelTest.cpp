/*
 * Checks how the state of a model download and of a sync becomes one line of text with a bar or
 * buttons. The table tests feed plain inputs to static functions of SyncLineModel and compare what
 * comes back, so they need no live objects. Small builders in the unnamed namespace make both the
 * inputs and the expected lines, which leaves only the differing values in each row. The last test
 * instead ties a model to a real ModelDownload and follows a state change in both directions.
 */
#include <QTest>

#include "engine/models/ModelDownload.h"
#include "onboarding/SyncLineModel.h"
#include "support/TestMain.h"

using namespace velmo;
using State = ModelDownload::State;
using Kind = SyncLineContent::Kind;
using Action = SyncLineContent::Action;

// The data tables store and fetch these structs through Qt's meta type system; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(velmo::SyncLineContent)
Q_DECLARE_METATYPE(velmo::SyncLineInputs)

namespace {
// Bytes of the whole download. In decimal gigabytes it is 2.27, which the expected texts show as
// 2.3.
constexpr qint64 size = 2'266'820'608;

// The total is filled in for each state, so a row without any download starts from
// SyncLineInputs{} instead.
SyncLineInputs download(State state, qint64 done = 0, bool onlyVoice = false) {
    SyncLineInputs in;
    in.download = state;
    in.downloaded = done;
    in.total = size;
    in.onlyVoice = onlyVoice;
    return in;
}
// Adds a sync to a copy of the given inputs, so a row can combine it with a download state. The
// step text is set even when done is true.
SyncLineInputs withSync(SyncLineInputs in, std::optional<SyncProgress> progress, bool done = false) {
    in.step = QStringLiteral("GitHub 코드와 문서 받는 중");
    in.progress = progress;
    in.done = done;
    return in;
}
SyncLineContent prompt(QString text, QString primary, Action action) {
    SyncLineContent c;
    c.kind = Kind::prompt;
    c.text = std::move(text);
    c.primary = std::move(primary);
    c.primaryAction = action;
    return c;
}
SyncLineContent bar(QString text, std::optional<double> progress) {
    SyncLineContent c;
    c.kind = Kind::bar;
    c.text = std::move(text);
    c.busy = true;
    c.progress = progress;
    return c;
}
}  // namespace

class SyncLineModelTest : public QObject {
    Q_OBJECT
private slots:
    void gigabytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Decimal units with one rounded digit: 2'266'820'608 / 10^9 is 2.27 and gives 2.3, where
        // units of 1024^3 would give 2.1.
        QTest::newRow("2.3") << qint64(2'266'820'608) << "2.3";
        QTest::newRow("0.5") << qint64(500'000'000) << "0.5";
        // 0.04 GB rounds down to 0.0, the same text as for no bytes.
        QTest::newRow("0.0") << qint64(40'000'000) << "0.0";
        QTest::newRow("none") << qint64(0) << "0.0";
    }
    void gigabytes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SyncLineModel::gigabytes(bytes), text);
    }

    void percentTruncatesAndTotalBelowOneCountsAsOne() {
        // 99.9 is cut, not rounded, so 100% does not show before the end.
        QCOMPARE(SyncLineModel::percent(0.999), QString("99%"));
        QCOMPARE(SyncLineModel::percent(0.3), QString("30%"));
        // With a total of 0 the divisor is 1: 0 / 1 is 0.0 and 1 / 1 is 1.0, with no division by
        // zero.
        QCOMPARE(SyncLineModel::fraction(0, 0), 0.0);
        QCOMPARE(SyncLineModel::fraction(1, 0), 1.0);
        QCOMPARE(SyncLineModel::fraction(1, 4), 0.25);
    }

    void line_data() {
        QTest::addColumn<SyncLineInputs>("inputs");
        QTest::addColumn<SyncLineContent>("line");
        // 120 of 400 is the 0.3 expected of the sync bars below.
        const SyncProgress counts{120, 400};
        SyncLineContent expensive = prompt(
            "검색 모델 2.3GB를 받아야 해요. 지금 쓰는 네트워크에서는 데이터 요금이 나올 수 있어요.", "지금 받기", Action::force);
        expensive.secondary = "Wi-Fi에서 받기";
        expensive.secondaryAction = Action::later;
        SyncLineContent offline;
        offline.kind = Kind::note;
        offline.text = "인터넷에 연결되면 검색 모델을 이어서 받아요.";

        QTest::newRow("space") << download(State::waiting(ModelGate::space(500'000'000)))
                               << prompt("검색 모델을 받으려면 공간이 0.5GB 더 필요해요.", "다시 확인", Action::start);
        QTest::newRow("expensive") << download(State::waiting(ModelGate::expensive())) << expensive;
        QTest::newRow("offline") << download(State::waiting(ModelGate::offline())) << offline;
        QTest::newRow("failed") << download(State::failed("서버가 답하지 않았어요"))
                                << prompt("검색 모델을 받지 못했어요. 서버가 답하지 않았어요.", "다시 받기", Action::start);
        QTest::newRow("later") << download(State::later())
                               << prompt("Wi-Fi에 연결되면 검색 모델을 받아요.", "지금 받기", Action::force);
        // Half of size: the bar stands at 0.5 and 1.13 GB reads as 1.1.
        QTest::newRow("downloading") << download(State::downloading(), 1'133'410'304)
                                     << bar("검색 모델 받는 중 · 1.1 / 2.3GB", 0.5);
        QTest::newRow("verifying") << download(State::verifying(), size) << bar("검색 모델을 확인하고 있어요", 1.0);
        // The download is running here too, but onlyVoice gives the line to the sync.
        QTest::newRow("only the voice pack: the sync shows")
            << withSync(download(State::downloading(), 0, true), counts)
            << bar("준비하고 있어요 · GitHub 코드와 문서 받는 중", 0.3);
        QTest::newRow("go while syncing") << withSync(download(State::waiting(ModelGate::go())), counts)
                                          << bar("준비하고 있어요 · GitHub 코드와 문서 받는 중", 0.3);
        // Missing counts leave the bar without a value, which differs from the 0.0 of the next
        // row.
        QTest::newRow("ready while syncing, no counts") << withSync(download(State::ready()), std::nullopt)
                                                        << bar("준비하고 있어요 · GitHub 코드와 문서 받는 중", std::nullopt);
        QTest::newRow("sync with a zero total") << withSync(SyncLineInputs{}, SyncProgress{0, 0})
                                                << bar("준비하고 있어요 · GitHub 코드와 문서 받는 중", 0.0);
        // Step and counts are both present, so it is the done flag alone that empties the line.
        QTest::newRow("done step: no sync bar") << withSync(download(State::idle()), counts, true) << SyncLineContent{};
        QTest::newRow("nothing") << SyncLineInputs{} << SyncLineContent{};
    }
    void line() {
        QFETCH(SyncLineInputs, inputs);
        QFETCH(SyncLineContent, line);
        const SyncLineContent got = SyncLineModel::line(inputs);
        QCOMPARE(got.text, line.text);
        QCOMPARE(int(got.kind), int(line.kind));
        // A failed QCOMPARE returns from the test, so both values exist when they are dereferenced
        // below.
        QCOMPARE(got.progress.has_value(), line.progress.has_value());
        if (line.progress)
            QVERIFY(qAbs(*got.progress - *line.progress) < 0.001);
        QCOMPARE(got.primary, line.primary);
        QCOMPARE(int(got.primaryAction), int(line.primaryAction));
        QCOMPARE(got.secondary, line.secondary);
        QCOMPARE(int(got.secondaryAction), int(line.secondaryAction));
    }

    // The model follows the download and its buttons act on it: "Wi-Fi에서 받기" postpones it.
    void followsTheDownloadAndActsOnIt() {
        ModelDownloadServices services;
        // Declared before the model that gets its address, so it is destroyed after it. The pack
        // list is empty; the test sets the state through show().
        ModelDownload download(QList<ModelPack>{}, services);
        SyncLineModel line;
        line.setDownload(&download);
        QCOMPARE(line.kindName(), QString("none"));
        download.show(State::waiting(ModelGate::expensive()));
        QCOMPARE(line.kindName(), QString("prompt"));
        QCOMPARE(line.secondary(), QString("Wi-Fi에서 받기"));
        line.pressSecondary();
        QCOMPARE(download.state().kind, State::Kind::later);
        // The text has changed with no further call on the model: the press altered the download,
        // and the line followed it.
        QCOMPARE(line.text(), QString("Wi-Fi에 연결되면 검색 모델을 받아요."));
    }
};

VELMO_TEST_CLASS(SyncLineModelTest)
#include "SyncLineModelTest.moc"
