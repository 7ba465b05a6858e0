// The island's model over a real live meeting on the test doubles: what it gives QML as
// the meeting changes, the tap, the clock and the forwarded operations.
#include <QSignalSpy>

#include "island/IslandModel.h"
#include "platform/Notifier.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The path carries the session id s1, so the scripted replies only apply while the fixture's
// meeting runs under that id. The cards route in blocksCarryTheirAskerAndTexts repeats the same
// id.
const std::string audio = "/sessions/s1/audio";

// Builds the reply to a question: two cards and the engine's verdict. With `shown` false the cards
// are still sent, which lets a test tell "cards arrived" from "judged answerable".
QJsonObject asked(bool shown = true) {
    return {{"cards", QJsonArray{card("a", 11), card("b")}}, {"shown", shown}, {"low_confidence", false}};
}

// QVariant::value() gives a default-built block when the entry holds another type, and QList::at()
// needs a valid index, so callers check the block count first.
IslandBlock at(const QVariantList& list, int i) { return list.at(i).value<IslandBlock>(); }

}  // namespace

// Each test declares its fixture before the island, so the island, which holds pointers to the
// fixture's model and clock, is destroyed first. Keep that order in new tests.
class IslandModelTest : public QObject {
    Q_OBJECT
private slots:
    void idleTapTogglesTheChooser() {
        MeetingFixture f;
        IslandModel island(f.model.get(), &f.clock);
        int opened = 0;
        island.onOpenMain = [&](std::optional<QString>) { ++opened; };
        QCOMPARE(island.content(), QStringLiteral("start"));
        QCOMPARE(island.mood(), QStringLiteral("asleep"));
        QSignalSpy changed(&island, &IslandModel::changed);
        island.tap();
        QCOMPARE(island.shownKind(), QStringLiteral("chooser"));
        // At least one signal, not exactly one: a single tap may report several changes.
        QVERIFY(changed.count() >= 1);
        island.tap();
        QCOMPARE(island.shownKind(), QStringLiteral("nothing"));
        QCOMPARE(opened, 0);
    }

    // The order is checked from inside the callback: it records what the meeting shows at the
    // moment the main window is asked for, so opening before closing would record something other
    // than "nothing".
    void tapOnAShownBlockOpensItAfterClosing() {
        MeetingFixture f;
        f.server.on("POST", "/ask", reply(asked()));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        QList<std::optional<QString>> opened;
        QString shownWhenOpened;
        island.onOpenMain = [&](std::optional<QString> id) {
            opened.append(id);
            shownWhenOpened = f.model->shown().kindName();
        };
        f.model->lookUp(QStringLiteral("배포 언제?"), MeetingBlock::Origin::typed(), false);
        // Checked without waiting: the block is current as soon as lookUp() returns, before the
        // answer has come. Only the mood has to wait for answerDone.
        QVERIFY(island.hasCurrent());
        QCOMPARE(island.content(), QStringLiteral("block"));
        QCOMPARE(island.current().originLabel, QStringLiteral("직접 물었어요"));
        QVERIFY(waitUntil([&] { return f.model->blocks()[0].answerDone; }));
        QCOMPARE(island.mood(), QStringLiteral("happy"));

        island.tap();
        QCOMPARE(opened, (QList<std::optional<QString>>{QStringLiteral("m1")}));
        QCOMPARE(shownWhenOpened, QStringLiteral("nothing"));
        QVERIFY(!island.hasCurrent());
        // Running without a block: the main window at the meeting.
        island.tap();
        // The callback still runs, but without an id: with no block shown there is nothing
        // particular to open.
        QCOMPARE(opened.last(), std::nullopt);
        f.model->stop();
    }

    // Both states are driven through one meeting, with one counter over both, so `opened` staying
    // 0 at the end covers the tap while asking as well as the one during the countdown.
    void tapWhileAskingOrCountingDownDoesNothing() {
        MeetingFixture f;
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        int opened = 0;
        island.onOpenMain = [&](std::optional<QString>) { ++opened; };
        island.beginAsking();
        QCOMPARE(island.content(), QStringLiteral("ask"));
        island.tap();
        QVERIFY(island.asking());
        // The question is put away first, so that the content checked next comes from the proposal
        // to end and not from the open field.
        f.model->close();
        f.model->proposeEnd();
        QCOMPARE(island.content(), QStringLiteral("closing"));
        island.tap();
        QCOMPARE(opened, 0);
        QCOMPARE(island.shownKind(), QStringLiteral("nothing"));
        QCOMPARE(island.closingText(), QStringLiteral("회의를 끝낼까요? 10초 뒤 정리해요"));
        // The seconds left are rounded up: after 0.8 s there are 9.2 s left and the text still
        // says 10.
        f.clock.setNow(f.clock.now().addMSecs(800));
        island.tick();
        QCOMPARE(island.closingText(), QStringLiteral("회의를 끝낼까요? 10초 뒤 정리해요"));
        // Now 9.8 s have passed, and the remaining 0.2 s shows as 1, not 0.
        f.clock.setNow(f.clock.now().addSecs(9));
        island.tick();
        QCOMPARE(island.closingText(), QStringLiteral("회의를 끝낼까요? 1초 뒤 정리해요"));
        // "계속 듣기" keeps the meeting: the running bar comes back.
        island.keepGoing();
        QCOMPARE(island.content(), QStringLiteral("running"));
        QVERIFY(f.model->isRunning());
        QCOMPARE(island.closingText(), QString());
        f.model->stop();
    }

    void clockCountsFromTheStartAndNeverBelowZero() {
        MeetingFixture f;
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        const QDateTime started = f.model->startedAt().value();
        QCOMPARE(island.clockText(), QStringLiteral("0:00"));
        // 4503 s is 75 × 60 + 3: minutes run on past 59 and do not turn into hours.
        f.clock.setNow(started.addSecs(4503));
        island.tick();
        QCOMPARE(island.clockText(), QStringLiteral("75:03"));
        // The wall clock is set back before the start.
        f.clock.setNow(started.addSecs(-5));
        island.tick();
        QCOMPARE(island.clockText(), QStringLiteral("0:00"));
        f.model->stop();
        // Once stopped there is no start to count from, so the text is empty, which differs from
        // the 0:00 of a meeting just begun.
        QVERIFY(!island.hasStartedAt());
        QCOMPARE(island.clockText(), QString());
    }

    void statusFollowsTheMeeting() {
        MeetingFixture f;
        auto source = f.startMeeting(MeetingMode::remote);
        IslandModel island(f.model.get(), &f.clock);
        QCOMPARE(island.content(), QStringLiteral("running"));
        // No meeting audio heard yet: the call note stands in the status, the eyes listen.
        QCOMPARE(island.statusText(), QStringLiteral("회의 앱 소리를 확인하지 못했어요"));
        QCOMPARE(island.warningHelp(),
                 QStringLiteral("상대 말이 안 들리면 설정 → 일반의 처음 안내 다시 보기에서 회의 앱 소리를 확인해 주세요."));
        QCOMPARE(island.mood(), QStringLiteral("listening"));
        // Emitted by hand in place of real call audio. The status is compared on the next line
        // with no wait, so the model has to take the signal directly, not through a queued event.
        emit Notifier::shared().callAudioHeard();
        QCOMPARE(island.statusText(), QStringLiteral("원격"));
        QCOMPARE(island.warningHelp(), QString());
        QVERIFY(island.remoteEyes());
        island.togglePause();
        QCOMPARE(island.stateKind(), QStringLiteral("paused"));
        QCOMPARE(island.statusText(), QStringLiteral("일시정지"));
        QCOMPARE(island.mood(), QStringLiteral("paused"));
        // Resumes first, so that the status and the mood checked below come from the lost
        // microphone and not from the pause.
        island.togglePause();
        f.model->micChanged(false);
        QCOMPARE(island.statusText(), QStringLiteral("회의 앱 소리만 들어요"));
        QCOMPARE(island.warningHelp(), QStringLiteral("마이크나 이어폰을 연결하면 내 목소리도 들어요."));
        // The mood is "paused" here although the meeting runs on: a missing microphone and a pause
        // share it, and only the status text tells them apart.
        QCOMPARE(island.mood(), QStringLiteral("paused"));
        island.stop();
        QCOMPARE(island.content(), QStringLiteral("start"));
        QVERIFY(!island.remoteEyes());
    }

    // A web page in place of the AI service at a long host: the status line shortens the
    // host in the middle, while the meeting keeps it whole for the other places.
    void aLongHostIsShortenedOnTheStatusLine() {
        MeetingFixture f;
        // 62 letters and the 13 characters of ".example.test" make 75. The status line keeps the
        // first 8 and the last 15 around the ellipsis, 24 in all.
        const QString host = QString(62, QLatin1Char('k')) + QStringLiteral(".example.test");
        f.server.on("POST", audio, reply({{"text", ""}, {"fired", false}, {"error_kind", "web_page"},
                                          {"error_host", host}, {"error_detail", "a web page"}}));
        auto source = f.startMeeting(MeetingMode::inPerson);
        IslandModel island(f.model.get(), &f.clock);
        f.say(2000);
        QVERIFY(f.settled());
        // The second utterance waits until the renewing is over, and the trouble is awaited only
        // after that second web page reply.
        QVERIFY(waitUntil([&] { return !f.model->renewing(); }));
        f.say(4000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
        const QString sentence = QStringLiteral("AI 서비스(%1) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요");
        QCOMPARE(island.statusText(), sentence.arg(QStringLiteral("kkkkkkkk…kk.example.test")));
        QCOMPARE(*f.model->trouble(), sentence.arg(host));
        island.stop();
    }

    void blocksCarryTheirAskerAndTexts() {
        MeetingFixture f;
        // The utterance id "4" given here is the one in the cards route below; the two must change
        // together.
        f.server.on("POST", audio, heardReply("4", "배포 언제 해요?", {{"fired", true}, {"voice", "화자 2"}}));
        f.server.on("POST", "/sessions/s1/utterances/4/cards", reply(asked()));
        f.server.on("POST", "/ask", reply(asked(false)));
        f.server.on("POST", "/answer", reply({{"answer", "금요일이요"}, {"cited", QJsonArray{11}}}));
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        QSignalSpy blocks(&island, &IslandModel::blocksChanged);
        f.say();
        QVERIFY(waitUntil([&] { return island.blockCount() == 1; }));
        QVERIFY(blocks.count() >= 1);
        QVERIFY(island.runningChip());
        // The chip in the block row needs more than the one block there is now; it is checked
        // again once the second has come.
        QVERIFY(!island.blockRowChip());
        IslandBlock voice = at(island.blocks(), 0);
        QVERIFY(voice.hasAsker);
        QCOMPARE(voice.askerKey, QStringLiteral("화자 2"));
        QCOMPARE(voice.askerMark, QStringLiteral("2"));
        QVERIFY(!voice.askerNamed());
        f.model->fromSlack(QStringLiteral("#dev"), QStringLiteral("김지우"), QStringLiteral("배포 문서 어디?"));
        // The newest block comes first, so the Slack question takes index 0 from the spoken one.
        // The count is tested before the phase, so index 0 is read only with both blocks there.
        QVERIFY(waitUntil([&] { return island.blockCount() == 2 && at(island.blocks(), 0).phaseKind() == "found"; }));
        const IslandBlock slack = at(island.blocks(), 0);
        QVERIFY(!slack.hasAsker);
        QCOMPARE(slack.originLabel, QStringLiteral("#dev · 김지우"));
        QCOMPARE(slack.originSymbol, QStringLiteral("number"));
        QCOMPARE(slack.chip, QStringLiteral("못 찾았어요"));  // the engine did not judge it answerable
        // The card's file is still named although the chip says nothing was found: the reply
        // carried cards with `shown` false.
        QCOMPARE(slack.statusLine, QStringLiteral("a.cpp"));
        QVERIFY(island.blockRowChip());
        QCOMPARE(island.historyHeader(), QStringLiteral("이번 회의 · 질문 2개"));
        f.model->stop();
    }

    void trailMarksTheDisplayedAndTheWaitingTab() {
        MeetingFixture f;
        f.server.on("POST", "/ask", reply(asked()));
        f.server.on("POST", "/answer", reply({{"answer", "네"}, {"cited", QJsonArray{11}}}));
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        f.model->lookUp(QStringLiteral("하나"), MeetingBlock::Origin::typed(), false);
        f.model->lookUp(QStringLiteral("둘"), MeetingBlock::Origin::typed(), false);
        QCOMPARE(island.trail().size(), 2);
        QCOMPARE(island.shownId(), QStringLiteral("m2"));
        // Looks a tab up by id, so the checks do not depend on the trail's order. An unknown id
        // gives a default block, not a failure.
        const auto tab = [&](const QString& id) {
            for (const QVariant& v : island.trail())
                if (v.value<IslandBlock>().id() == id)
                    return v.value<IslandBlock>();
            return IslandBlock();
        };
        QVERIFY(tab("m2").on);
        QVERIFY(!tab("m2").waiting);
        // look() only displays the older block: m2, the one shown until now, is marked as waiting.
        // show() below settles on m1, and no tab waits any more.
        island.look(QStringLiteral("m1"));
        QVERIFY(tab("m1").on);
        QVERIFY(!tab("m2").on);
        QVERIFY(tab("m2").waiting);
        QCOMPARE(island.current().id(), QStringLiteral("m1"));
        island.show(QStringLiteral("m1"));
        QVERIFY(tab("m1").on);
        QVERIFY(!tab("m1").waiting && !tab("m2").waiting);
        f.model->stop();
    }

    void levelMovesTheDotOnItsOwnSignal() {
        MeetingFixture f;
        f.startMeeting();
        IslandModel island(f.model.get(), &f.clock);
        // Two spies keep the signals apart: the level may move the dot many times, and none of
        // that may fire the general `changed`.
        QSignalSpy changed(&island, &IslandModel::changed);
        QSignalSpy scale(&island, &IslandModel::dotScaleChanged);
        f.model->utterancer()->onLevel(1.0f);
        QVERIFY(waitUntil([&] { return island.level() > 0; }));
        QVERIFY(island.dotScale() > 1.0);
        QVERIFY(scale.count() >= 1);
        // Read after the wait for the level, so a `changed` sent along with it would already be
        // counted.
        QCOMPARE(changed.count(), 0);
        f.model->stop();
    }
};

// The class is defined in a .cpp file and has Q_OBJECT, so the moc output has to be included after
// it.
VELMO_TEST_CLASS(IslandModelTest)
#include "IslandModelTest.moc"
