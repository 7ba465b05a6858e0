// The pill's decisions over snapshots: mood and tint, content, origin labels, the tap,
// the running bar's warning, help, status, dot and clock.
#include <QTest>

#include "design/Theme.h"
#include "island/PillRules.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Fixed start for the clock rows. Rows that use it as closingAt need that field only to be set,
// since the calls they test take no current time.
const QDateTime t0(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

// The defaults give a block that is on show, with no cards, no answer and nothing finished. A row
// passes only the arguments up to the one it is about.
MeetingBlock block(MeetingBlock::Phase phase, int cards = 0, bool shown = true, std::optional<QString> answer = {},
                   bool done = false, bool fallback = false) {
    MeetingBlock b;
    b.id = QStringLiteral("v1");
    b.question = QStringLiteral("배포는 언제 하나요?");
    b.phase = phase;
    // The ids run "0", "1" and so on, so cards within a block stay distinct though they share a
    // title.
    for (int i = 0; i < cards; ++i) {
        Card c;
        c.id = QString::number(i);
        c.title = QStringLiteral("카드");
        b.cards.append(c);
    }
    b.shown = shown;
    b.answer = std::move(answer);
    b.answerDone = done;
    b.fallback = fallback;
    return b;
}

// Baseline for a running meeting with nothing special going on. Rows change a field or two of it,
// so a differing result can be traced to those fields.
IslandSnapshot listening() {
    IslandSnapshot s;
    s.state = MeetingState::listening();
    s.mode = MeetingMode::inPerson;
    s.startedAt = t0;
    return s;
}

// The snapshot is taken by value, so the change edits a copy. Passing {} starts from a default
// snapshot, which the rows below treat as idle.
IslandSnapshot with(IslandSnapshot s, const std::function<void(IslandSnapshot&)>& change) {
    change(s);
    return s;
}

// A complete no-answer sentence with advice after it. The mood row that uses it has cards, is done
// and is not a fallback, so the text alone has to turn the mood to unsure.
const QString noAnswerRetry = QStringLiteral("찾은 자료에는 답이 없어요. 다른 말로 물어봐 주세요.");

}  // namespace

// Lets QTest carry a snapshot in a data column. The macro specializes a Qt template, so it has to
// stand at global scope, after the anonymous namespace is closed.
Q_DECLARE_METATYPE(IslandSnapshot)

class PillDecisionsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this first, then calls mood() once per row; the column names and types must match
    // the QFETCH lines there. The rows fix an order: a block decides ahead of asking and of the
    // countdown, and trouble ahead of the mic note. With none of these set, the meeting's state
    // decides.
    void mood_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        QTest::addColumn<QString>("mood");
        const auto finding = MeetingBlock::Phase::finding();
        const auto found = MeetingBlock::Phase::found();
        // Asking has no mood of its own: without a block the state still decides.
        QTest::newRow("asking, no block") << with(listening(), [](auto& s) { s.asking = true; }) << "listening";
        QTest::newRow("asking over a shown block follows the block") << with(listening(), [&](auto& s) {
            s.asking = true;
            s.current = block(finding, 1);
        }) << "thinking";
        // The number of cards splits the finding phase: none yet gives heard, and the two cards in
        // the next row give thinking.
        QTest::newRow("finding, no cards") << with(listening(), [&](auto& s) { s.current = block(finding); }) << "heard";
        QTest::newRow("finding with cards") << with(listening(), [&](auto& s) { s.current = block(finding, 2); })
                                            << "thinking";
        QTest::newRow("failed block")
            << with(listening(), [](auto& s) { s.current = block(MeetingBlock::Phase::failed("안 돼요")); }) << "failed";
        // Cards alone do not make the eyes happy: answerDone is still false here, so the block
        // counts as being worked on.
        QTest::newRow("found, no answer yet") << with(listening(), [&](auto& s) { s.current = block(found, 2); })
                                              << "thinking";
        QTest::newRow("found, answer done")
            << with(listening(), [&](auto& s) { s.current = block(found, 2, true, QStringLiteral("내일요"), true); })
            << "happy";
        // The answer may be missing altogether. Cards plus the done flag are enough for happy, as
        // long as the block is shown and is no fallback.
        QTest::newRow("found, no answer, done") << with(listening(), [&](auto& s) {
            s.current = block(found, 2, true, std::nullopt, true);
        }) << "happy";
        // Differs from the "answer done" row only in shown being false, which is enough to turn
        // happy into unsure.
        QTest::newRow("found, not shown") << with(listening(), [&](auto& s) {
            s.current = block(found, 2, false, QStringLiteral("내일요"), true);
        }) << "unsure";
        // answerDone is false here too, yet the result is not thinking: an empty found block is
        // judged before the wait for an answer.
        QTest::newRow("found, no cards") << with(listening(), [&](auto& s) { s.current = block(found, 0); })
                                         << "unsure";
        // Same as the happy row without an answer, except for the last argument, the fallback
        // flag.
        QTest::newRow("found, fallback") << with(listening(), [&](auto& s) {
            s.current = block(found, 2, true, std::nullopt, true, true);
        }) << "unsure";
        QTest::newRow("found, the no-answer prefix")
            << with(listening(), [&](auto& s) { s.current = block(found, 2, true, noAnswerRetry, true); }) << "unsure";
        QTest::newRow("countdown, no block") << with(listening(), [](auto& s) { s.closingAt = t0; }) << "heard";
        // The countdown gives heard only when there is no block. With a finished one on show the
        // mood stays happy, although the pill's content switches to the countdown (see
        // content_data).
        QTest::newRow("countdown over a block follows the block") << with(listening(), [&](auto& s) {
            s.closingAt = t0;
            s.current = block(found, 2, true, QStringLiteral("내일요"), true);
        }) << "happy";
        QTest::newRow("trouble without a block")
            << with(listening(), [](auto& s) { s.trouble = QStringLiteral("문제"); }) << "failed";
        QTest::newRow("trouble beats the mic note") << with(listening(), [](auto& s) {
            s.trouble = QStringLiteral("문제");
            s.micNote = QStringLiteral("마이크");
        }) << "failed";
        QTest::newRow("mic note") << with(listening(), [](auto& s) { s.micNote = QStringLiteral("마이크"); })
                                  << "paused";
        // Unlike the mic note, a call note leaves the mood alone; it does still appear as a
        // warning in warning_data.
        QTest::newRow("call note alone follows the state")
            << with(listening(), [](auto& s) { s.callNote = QStringLiteral("통화"); }) << "listening";
        QTest::newRow("idle") << IslandSnapshot() << "asleep";
        QTest::newRow("starting") << with({}, [](auto& s) { s.state = MeetingState::starting(); }) << "starting";
        QTest::newRow("listening") << listening() << "listening";
        QTest::newRow("paused") << with(listening(), [](auto& s) { s.state = MeetingState::paused(); }) << "paused";
        QTest::newRow("failed meeting") << with({}, [](auto& s) { s.state = MeetingState::failed(QStringLiteral("x")); })
                                        << "failed";
    }
    void mood() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(QString, mood);
        // The mood is compared by its name, so a row can state a plain word and a failure prints
        // one.
        const EyeMood m = pill::mood(snapshot);
        QCOMPARE(eyeMoodName(m), mood);
        // The expected tint follows from the row's mood, so each row also checks that failed, and
        // no other mood listed, gets the error tint. A further mood with that tint needs this line
        // changed.
        QCOMPARE(pill::tint(m), mood == QLatin1String("failed") ? EyeTint::error : EyeTint::warm);
    }

    // The order here is asking, countdown, block, then state. It differs from mood, where the
    // block comes before the countdown, so the two orders must not be merged.
    void content_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        QTest::addColumn<QString>("content");
        const auto b = block(MeetingBlock::Phase::finding());
        QTest::newRow("asking wins over everything") << with(listening(), [&](auto& s) {
            s.asking = true;
            s.closingAt = t0;
            s.current = b;
        }) << "ask";
        QTest::newRow("countdown over a block") << with(listening(), [&](auto& s) {
            s.closingAt = t0;
            s.current = b;
        }) << "closing";
        QTest::newRow("block") << with(listening(), [&](auto& s) { s.current = b; }) << "block";
        QTest::newRow("failed") << with({}, [](auto& s) { s.state = MeetingState::failed(QStringLiteral("x")); })
                                << "failed";
        // Trouble does not replace the running row. Its text reaches the user through
        // pill::warning, which warning_data covers.
        QTest::newRow("running with trouble") << with(listening(), [](auto& s) { s.trouble = QStringLiteral("t"); })
                                              << "running";
        QTest::newRow("starting") << with({}, [](auto& s) { s.state = MeetingState::starting(); }) << "running";
        QTest::newRow("idle") << IslandSnapshot() << "start";
        // The state is still idle, so the content stays the start row; only its text changes, as
        // startText checks.
        QTest::newRow("a start that waits") << with({}, [](auto& s) { s.startWait = QStringLiteral("기다려요"); })
                                            << "start";
    }
    void content() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(QString, content);
        QCOMPARE(pill::contentName(pill::content(snapshot)), content);
    }

    // The start row says that a start waits (for the saved meetings) instead of offering one.
    void startText_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << IslandSnapshot() << "회의 시작";
        QTest::newRow("a start that waits")
            << with({}, [](auto& s) { s.startWait = QStringLiteral("지난 회의를 정리하고 있어요 · 끝나면 시작해요"); })
            << "지난 회의를 정리하고 있어요 · 끝나면 시작해요";
    }
    void startText() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(QString, text);
        // A waiting text is expected back unchanged, while an idle snapshot gives the standing
        // offer to start.
        QCOMPARE(pill::startText(snapshot), text);
    }

    void origin_data() {
        // An index into the array in origin(), so the row numbers and the array's order have to
        // change together.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("label");
        // The key "S1" must not show up in the label: a voice with a key and one without read the
        // same.
        QTest::newRow("voice with a key") << 0 << "방금 들은 질문";
        QTest::newRow("voice without a key") << 1 << "방금 들은 질문";
        QTest::newRow("slack: channel, then author") << 2 << "#dev-backend · 김지우";
        QTest::newRow("typed") << 3 << "직접 물었어요";
    }
    void origin() {
        QFETCH(int, which);
        QFETCH(QString, label);
        const MeetingBlock::Origin origins[] = {
            MeetingBlock::Origin::spoken(QStringLiteral("S1")), MeetingBlock::Origin::spoken(std::nullopt),
            MeetingBlock::Origin::slack(QStringLiteral("#dev-backend"), QStringLiteral("김지우")),
            MeetingBlock::Origin::typed()};
        QCOMPARE(pill::origin(origins[which]), label);
    }

    // Asking and the countdown switch the tap off. Otherwise a block leads to the main window
    // whatever the state, and without one the state picks between the chooser and the main window.
    void tap_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        // The kind travels as an int, which QTest can store without the enum being declared as a
        // metatype.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("id");
        using K = pill::Tap::Kind;
        const auto b = block(MeetingBlock::Phase::finding());
        QTest::newRow("idle: chooser") << IslandSnapshot() << int(K::chooser) << "";
        QTest::newRow("failed: chooser") << with({}, [](auto& s) { s.state = MeetingState::failed("x"); })
                                         << int(K::chooser) << "";
        // An empty id stands for a tap that names no block: the main window opens without being
        // pointed at one.
        QTest::newRow("running: main window at the meeting") << listening() << int(K::openMain) << "";
        QTest::newRow("block on show: main window at it") << with(listening(), [&](auto& s) { s.current = b; })
                                                          << int(K::openMain) << "v1";
        // The block outranks the state: the same idle snapshot without it gives the chooser.
        QTest::newRow("idle with a block on show") << with({}, [&](auto& s) { s.current = b; }) << int(K::openMain)
                                                   << "v1";
        // A block is set as well, to show that asking suppresses its tap too.
        QTest::newRow("asking: nothing") << with(listening(), [&](auto& s) {
            s.asking = true;
            s.current = b;
        }) << int(K::none) << "";
        QTest::newRow("countdown: nothing") << with(listening(), [](auto& s) { s.closingAt = t0; }) << int(K::none)
                                            << "";
    }
    void tap() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(int, kind);
        QFETCH(QString, id);
        const pill::Tap t = pill::tap(snapshot);
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.blockId.value_or(QString()), id);
    }

    // One warning is given at a time: trouble first, then the call note, then the mic note. The
    // help line belongs to the warning that won, and the status repeats its text. Without a
    // warning the help is empty and the status names the state or the mode.
    void warning_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("status");
        QTest::newRow("trouble wins over the call note") << with(listening(), [](auto& s) {
            s.trouble = QStringLiteral("서버 문제");
            s.callNote = QStringLiteral("통화 소리");
        }) << "서버 문제" << "계속 듣고 있어요. 다시 되면 이 줄이 사라져요." << "서버 문제";
        QTest::newRow("call note over the mic note") << with(listening(), [](auto& s) {
            s.callNote = QStringLiteral("통화 소리");
            s.micNote = QStringLiteral("마이크 없음");
        }) << "통화 소리"
           << "상대 말이 안 들리면 설정 → 일반의 처음 안내 다시 보기에서 회의 앱 소리를 확인해 주세요."
           << "통화 소리";
        // The mic help depends on the mode. In person, connecting a microphone lets listening go
        // on; in a remote meeting it adds the user's own voice.
        QTest::newRow("mic note in person") << with(listening(), [](auto& s) { s.micNote = QStringLiteral("마이크"); })
                                            << "마이크" << "마이크나 이어폰을 연결하면 이어서 들어요." << "마이크";
        QTest::newRow("mic note remote") << with(listening(), [](auto& s) {
            s.micNote = QStringLiteral("마이크");
            s.mode = MeetingMode::remote;
        }) << "마이크" << "마이크나 이어폰을 연결하면 내 목소리도 들어요." << "마이크";
        // A meeting with no mode gets the remote wording, so only inPerson is the special case.
        QTest::newRow("mic note, no mode") << with(listening(), [](auto& s) {
            s.micNote = QStringLiteral("마이크");
            s.mode.reset();
        }) << "마이크" << "마이크나 이어폰을 연결하면 내 목소리도 들어요." << "마이크";
        QTest::newRow("no warning: no help, in person") << listening() << "" << "" << "대면";
        QTest::newRow("remote") << with(listening(), [](auto& s) { s.mode = MeetingMode::remote; }) << "" << ""
                                << "원격";
        // A listening meeting without a mode has nothing to name, so the status is empty and not a
        // guess.
        QTest::newRow("no mode") << with(listening(), [](auto& s) { s.mode.reset(); }) << "" << "" << "";
        // The mode is still inPerson here: a paused or starting state is named ahead of it.
        QTest::newRow("paused") << with(listening(), [](auto& s) { s.state = MeetingState::paused(); }) << "" << ""
                                << "일시정지";
        QTest::newRow("starting") << with(listening(), [](auto& s) { s.state = MeetingState::starting(); }) << ""
                                  << "" << "준비 중";
    }
    void warning() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(QString, warning);
        QFETCH(QString, help);
        QFETCH(QString, status);
        // No warning is compared as an empty string, because the column holds a plain QString.
        QCOMPARE(pill::warning(snapshot).value_or(QString()), warning);
        QCOMPARE(pill::warningHelp(snapshot), help);
        QCOMPARE(pill::statusText(snapshot), status);
    }

    void dot_data() {
        QTest::addColumn<IslandSnapshot>("snapshot");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("scale");
        // A level of 0.5 enlarges the dot by a quarter, to 1.25.
        QTest::newRow("listening pulses with the level")
            << with(listening(), [](auto& s) { s.level = 0.5f; }) << Theme::live() << 1.25;
        // The level is the same 0.5 as above, so the scale of 1.0 shows that a warning stops the
        // pulse and not merely a lack of sound.
        QTest::newRow("warning: red, still") << with(listening(), [](auto& s) {
            s.level = 0.5f;
            s.micNote = QStringLiteral("m");
        }) << Theme::warn() << 1.0;
        // The level is set on purpose: a paused dot must ignore it.
        QTest::newRow("paused: grey") << with(listening(), [](auto& s) {
            s.state = MeetingState::paused();
            s.level = 0.5f;
        }) << Theme::ink4() << 1.0;
        QTest::newRow("starting: grey") << with({}, [](auto& s) { s.state = MeetingState::starting(); })
                                        << Theme::ink4() << 1.0;
    }
    void dot() {
        QFETCH(IslandSnapshot, snapshot);
        QFETCH(QColor, color);
        QFETCH(double, scale);
        QCOMPARE(pill::dotColor(snapshot), color);
        QCOMPARE(pill::dotScale(snapshot), scale);
    }

    void elapsed_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("9 s") << qint64(9'000) << "0:09";
        // 9,999 ms is one short of ten seconds and still reads 0:09, so the clock does not run
        // ahead by rounding.
        QTest::newRow("cut toward zero") << qint64(9'999) << "0:09";
        QTest::newRow("61 s") << qint64(61'000) << "1:01";
        // 4,503 s is 75 × 60 + 3. Minutes run on past 59 and no hours field appears.
        QTest::newRow("1 h 15 min 3 s") << qint64(4'503'000) << "75:03";
        // A current time before the start is held at zero, so no minus sign can show.
        QTest::newRow("clock stepped back 5 s") << qint64(-5'000) << "0:00";
        QTest::newRow("a fraction back") << qint64(-400) << "0:00";
    }
    void elapsed() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(pill::elapsed(t0, t0.addMSecs(ms)), text);
    }

    // The rows agree on one sum: growth is pill + openRoom − kept − 112, held at zero from below,
    // and zero when no width is kept.
    void rowGrowth_data() {
        QTest::addColumn<double>("pill");
        QTest::addColumn<double>("kept");  // < 0: not kept
        QTest::addColumn<double>("openRoom");
        QTest::addColumn<double>("growth");
        QTest::newRow("not kept: nothing") << 400.0 << -1.0 << 48.0 << 0.0;
        QTest::newRow("kept, unchanged") << 200.0 << 200.0 << 48.0 << 0.0;
        // 264 + 48 − 200 is exactly 112, the last width that needs no growth; the next row, one
        // wider, grows by 1.
        QTest::newRow("the hover controls fill the room exactly") << 264.0 << 200.0 << 48.0 << 0.0;
        QTest::newRow("one pixel past the row's end") << 265.0 << 200.0 << 48.0 << 1.0;
        // "회의 시작" under the pointer, then the meeting starts without a key.
        QTest::newRow("the key warning with the controls") << 340.0 << 140.0 << 48.0 << 136.0;
        // Without the open button its 48 goes to the pill: 252 − 140 is again exactly 112.
        QTest::newRow("no open button: the pill alone to the end") << 252.0 << 140.0 << 0.0 << 0.0;
        QTest::newRow("a pill narrower than kept") << 120.0 << 200.0 << 48.0 << 0.0;
    }
    void rowGrowth() {
        QFETCH(double, pill);
        QFETCH(double, kept);
        QFETCH(double, openRoom);
        QFETCH(double, growth);
        // A negative column value stands for no kept width. The local variable named pill does not
        // hide the namespace, because a name before :: is looked up among namespaces and types
        // only.
        QCOMPARE(pill::rowGrowth(pill, kept < 0 ? std::nullopt : std::optional<double>(kept), openRoom), growth);
    }

    // The two chips start at different counts: the block row needs two, the running row needs one.
    // Each pair checks both sides of its limit.
    void historyChipCounts() {
        QVERIFY(!pill::blockRowChip(1));
        QVERIFY(pill::blockRowChip(2));
        QVERIFY(!pill::runningChip(0));
        QVERIFY(pill::runningChip(1));
    }
};

VELMO_TEST_CLASS(PillDecisionsTest)
#include "PillDecisionsTest.moc"
