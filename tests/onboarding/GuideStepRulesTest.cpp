// The listen and practice pages' decisions: the title moods, the meter's capsules, the
// permission rows' controls and notes (with the probe's 30-second switch), and the practice
// step's shown outcome, "계속", the status lines, the row marks and the key caps.
#include <QTest>

#include "onboarding/ListenStepRules.h"
#include "onboarding/PracticeStepRules.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
using L = ListenStepRules;
using P = PracticeStepRules;
// A fixed instant in place of the real clock. The rules take the start and the present time as
// arguments, so elapsed times are built by adding to this value and results never depend on how
// fast the test runs.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
}  // namespace

// Each slot calls the rule functions directly with plain values, with no model, engine or window
// behind them. A slot with a `_data` partner runs once per row of that table, and its QFETCH names
// and types must match the partner's columns exactly, or the test aborts when it fetches them.
class GuideStepRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the order of precedence: a silent call decides first, then a microphone that is
    // not authorized, and only then the level.
    void titleMood_data() {
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("call");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("mood");
        // The threshold is strict: 0.15 itself still listens, and 0.1501 in the next row counts as
        // heard.
        QTest::newRow("exactly 0.15 is not heard") << "authorized" << "unknown" << 0.15 << "listening";
        QTest::newRow("0.1501 is heard") << "authorized" << "granted" << 0.1501 << "heard";
        QTest::newRow("silent beats a loud voice") << "authorized" << "silent" << 0.9 << "unsure";
        QTest::newRow("no microphone listens") << "denied" << "granted" << 0.9 << "listening";
        // Both conditions hold here, and the silent call wins: without that order the missing
        // microphone permission would give "listening", as in the row above.
        QTest::newRow("silent beats no microphone") << "notDetermined" << "silent" << 0.0 << "unsure";
    }
    void titleMood() {
        QFETCH(QString, mic);
        QFETCH(QString, call);
        QFETCH(double, level);
        QFETCH(QString, mood);
        QCOMPARE(L::mood(mic, call, level), mood);
    }

    // The expected values fit the rule that capsule i is lit while i < level × 14. At 0.5 that is
    // i < 7, so indexes 0 to 6 light up.
    void capsules() {
        QList<int> lit;
        for (int i = 0; i < L::capsuleCount; ++i) {
            if (L::lit(0.5f, i))
                lit.append(i);
        }
        QCOMPARE(lit, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        // The edges: silence lights nothing, the faintest sound lights the first capsule alone
        // (0.001 × 14 = 0.014, above 0 but below 1), and full level reaches index 13.
        QVERIFY(!L::lit(0.0f, 0));
        QVERIFY(L::lit(0.001f, 0));
        QVERIFY(!L::lit(0.001f, 1));
        QVERIFY(L::lit(1.0f, 13));
        QList<double> heights;
        for (int i = 0; i < 7; ++i)
            heights.append(L::capsuleHeight(i));
        // Heights repeat every five capsules as 6 + 2.5 × (i % 5): index 4 gives 16 and index 5
        // falls back to 6. All of them are multiples of 0.5, which a double holds exactly, so
        // comparing the lists without a tolerance works.
        QCOMPARE(heights, (QList<double>{6, 8.5, 11, 13.5, 16, 6, 8.5}));
    }

    void micRow_data() {
        QTest::addColumn<QString>("mic");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("button");
        // Shared by the denied and restricted rows: in both the note asks for a relaunch and its
        // button offers one.
        const QString relaunch = QStringLiteral("권한 창을 다시 띄우려면 Velmo를 다시 열어야 해요.");
        // With permission given, a missing device outranks a voice already heard, so the row asks
        // for a microphone instead of reporting success.
        QTest::newRow("no device beats heard") << "authorized" << false << true << "noMic"
                                               << "연결된 마이크가 없어요. 마이크나 이어폰을 연결해 주세요." << "";
        QTest::newRow("heard") << "authorized" << true << true << "heard" << "" << "";
        QTest::newRow("speak") << "authorized" << true << false << "speak" << "" << "";
        QTest::newRow("not asked") << "notDetermined" << true << false << "turnOn" << "" << "";
        QTest::newRow("denied") << "denied" << true << false << "openSettings" << relaunch << "Velmo 다시 열기";
        // Permission is judged before the device: although nothing is connected, the row leads to
        // the settings and its note speaks of the relaunch, not of a missing microphone.
        QTest::newRow("restricted without device") << "restricted" << false << false << "openSettings" << relaunch
                                                   << "Velmo 다시 열기";
    }
    void micRow() {
        QFETCH(QString, mic);
        QFETCH(bool, connected);
        QFETCH(bool, heard);
        QFETCH(QString, action);
        QFETCH(QString, note);
        QFETCH(QString, button);
        QCOMPARE(L::micActionFor(mic, connected, heard), action);
        // The note depends on permission and connection alone; having heard a voice plays no part.
        // A key absent from the map reads as an empty string, so the rows expecting "" accept
        // either an absent or an empty entry.
        const QVariantMap n = L::micNoteFor(mic, connected);
        QCOMPARE(n.value("text").toString(), note);
        QCOMPARE(n.value("button").toString(), button);
    }

    // The call row, its note, the stuck box, the notice and the later button together.
    void callRow_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("probing");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("laterButton");
        const QString laterNote = QStringLiteral("원격 회의를 시작할 때 다시 알려 드릴게요.");
        const QString shortNote = QStringLiteral("권한 창이 뜨면 허용을 눌러 주세요. 작은 확인음이 나요.");
        QTest::newRow("unknown") << "unknown" << false << false << "turnOn" << "" << false << false << true;
        // Probing takes over the action and the note only. The stuck box still follows the silent
        // call, and the notice and the hidden later button still follow the choice to put it off.
        QTest::newRow("probing beats everything") << "silent" << true << true << "waiting" << shortNote << true << true
                                                  << false;
        QTest::newRow("granted") << "granted" << false << false << "done" << "" << false << true << false;
        QTest::newRow("granted and later") << "granted" << false << true << "done" << "" << false << true << false;
        // Putting it off changes the action from "checkAgain" to "turnOnNow" and brings the
        // reminder note, but the call is still silent, so the stuck box stays.
        QTest::newRow("later beats silent") << "silent" << false << true << "turnOnNow" << laterNote << true << true
                                            << false;
        QTest::newRow("silent") << "silent" << false << false << "checkAgain" << "" << true << false << true;
        // Compare with the first row: the same unknown call, once put off, gains the notice and
        // loses the later button. That button is offered only while the call is not granted and
        // has not been put off.
        QTest::newRow("later") << "unknown" << false << true << "turnOnNow" << laterNote << false << true << false;
    }
    void callRow() {
        QFETCH(QString, call);
        QFETCH(bool, probing);
        QFETCH(bool, later);
        QFETCH(QString, action);
        QFETCH(QString, note);
        QFETCH(bool, stuck);
        QFETCH(bool, notice);
        QFETCH(bool, laterButton);
        QCOMPARE(L::callActionFor(call, probing, later), action);
        // Start and present are the same instant, so no time has passed and a probing row gets the
        // short note. The switch to the long one has its own test below.
        QCOMPARE(L::callNoteFor(call, probing, t0, t0, later).value("text").toString(), note);
        QCOMPARE(L::stuckFor(call), stuck);
        QCOMPARE(L::noticeFor("authorized", call, later), notice);
        // The notice needs the microphone too: the rows that show it with "authorized" must hide
        // it once the microphone is denied, whatever the call's state.
        QVERIFY(!L::noticeFor("denied", call, later));
        QCOMPARE(L::laterFor(call, later), laterButton);
    }

    void probeNoteSwitchesAfterThirtySeconds_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("longNote");
        // The limit itself still belongs to the short note. The next row is one millisecond later
        // and must already switch, so the comparison has to be made in milliseconds: cut down to
        // whole seconds, 30.001 s would look like 30 s.
        QTest::newRow("30 s") << qint64(30'000) << true << false;
        QTest::newRow("30.001 s") << qint64(30'001) << true << true;
        QTest::newRow("31 s") << qint64(31'000) << true << true;
        // An invalid start time must not be read as a very long wait: even ten minutes past t0 the
        // short note stays.
        QTest::newRow("no start counts as no time") << qint64(600'000) << false << false;
    }
    void probeNoteSwitchesAfterThirtySeconds() {
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, started);
        QFETCH(bool, longNote);
        const QVariantMap n =
            L::callNoteFor("unknown", true, started ? t0 : QDateTime(), t0.addMSecs(elapsedMs), false);
        // The switch changes more than the wording: only the long note carries a button, which
        // lets the user stop waiting.
        if (longNote) {
            QCOMPARE(n.value("text").toString(),
                     QStringLiteral("권한 창이 안 보이면 다른 창 뒤에 있을 수 있어요. 시스템 설정에서 직접 켜도 돼요."));
            QCOMPARE(n.value("button").toString(), QStringLiteral("그만 기다리기"));
        } else {
            QCOMPARE(n.value("text").toString(), QStringLiteral("권한 창이 뜨면 허용을 눌러 주세요. 작은 확인음이 나요."));
            QCOMPARE(n.value("button").toString(), QString());
        }
    }

    void continueGatedByMicrophoneOnly() {
        QVERIFY(L::continueFor("authorized"));
        // Anything other than "authorized" blocks the step, including a state the rules do not
        // know, so a new or misspelled value fails closed.
        for (const char* m : {"notDetermined", "denied", "restricted", "bogus"})
            QVERIFY(!L::continueFor(m));
    }

    void shownPractice_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("practiced");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("mood");
        QTest::newRow("waiting") << "waiting" << "" << "waiting" << "listening";
        QTest::newRow("finding") << "finding" << "" << "finding" << "thinking";
        // Once a success is recorded, a later miss or a search in progress does not take it away
        // from the user: "missed" with "answered" recorded shows "answered".
        QTest::newRow("a miss after a success stays answered") << "missed" << "answered" << "answered" << "happy";
        QTest::newRow("finding after a success stays answered") << "finding" << "answered" << "answered" << "happy";
        // A fresh success is different: "near" is itself an outcome worth showing, so it replaces
        // the older recorded one.
        QTest::newRow("a new near beats the recorded answer") << "near" << "answered" << "near" << "unsure";
        QTest::newRow("missed") << "missed" << "" << "missed" << "unsure";
    }
    void shownPractice() {
        QFETCH(QString, latest);
        QFETCH(QString, practiced);
        QFETCH(QString, shown);
        QFETCH(QString, mood);
        QCOMPARE(P::shownFor(latest, practiced), shown);
        // The mood is taken from the outcome shown, not the latest one. That is why a miss after a
        // success looks happy, while "near" looks unsure although it counts as a success.
        QCOMPARE(P::moodFor(shown), mood);
    }

    void canGoOn_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("aiKey");
        QTest::addColumn<bool>("canGoOn");
        // An unknown key is not a missing one: the step stays closed until an outcome arrives or
        // the key is reported missing.
        QTest::newRow("waiting, key unknown") << "waiting" << "unknown" << false;
        QTest::newRow("finding, key there") << "finding" << "ok" << false;
        // Without a key no answer can ever come, so the user may go on from "waiting"; otherwise
        // the guide would hold them here.
        QTest::newRow("waiting, key missing") << "waiting" << "missing" << true;
        // A miss opens the way as well: the step asks for a finished attempt, not for a right
        // answer.
        QTest::newRow("missed") << "missed" << "ok" << true;
        QTest::newRow("near") << "near" << "unknown" << true;
        QTest::newRow("answered") << "answered" << "ok" << true;
    }
    void canGoOn() {
        QFETCH(QString, shown);
        QFETCH(QString, aiKey);
        QFETCH(bool, canGoOn);
        QCOMPARE(P::canGoOnFor(shown, aiKey), canGoOn);
    }

    void status_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("waiting") << "ask" << "waiting" << false << false << "" << "";
        // The same outcome as the row above, but a running meeting adds the spinner and a line
        // saying that Velmo listens.
        QTest::newRow("waiting in a meeting") << "meeting" << "waiting" << true << true << ""
                                              << "Velmo가 회의를 듣고 있어요";
        // The spinner here comes from the search itself, since nothing is running; the meeting
        // step's line for the same outcome also says that the question was heard.
        QTest::newRow("ask finding") << "ask" << "finding" << false << true << "" << "답을 찾고 있어요";
        QTest::newRow("meeting finding") << "meeting" << "finding" << true << true << ""
                                         << "질문을 들었어요. 답을 찾고 있어요";
        // The two steps part here: after an answer the ask step only explains the card, while the
        // meeting step adds a check mark.
        QTest::newRow("ask answered, no symbol") << "ask" << "answered" << false << false << ""
                                                 << "카드를 누르면 답이 적힌 곳이 열려요.";
        QTest::newRow("meeting answered") << "meeting" << "answered" << false << false << "checkmark.circle.fill"
                                          << "회의를 멈추지 않아도 답이 떠요.";
        QTest::newRow("near") << "meeting" << "near" << false << false << "checkmark.circle.fill"
                              << "확실한 답을 못 찾아서 가장 가까운 곳을 띄웠어요.";
        QTest::newRow("ask missed") << "ask" << "missed" << false << false << "questionmark.circle"
                                    << "답을 못 찾았어요. 다른 질문을 눌러 보세요.";
        QTest::newRow("meeting missed") << "meeting" << "missed" << false << false << "questionmark.circle"
                                        << "답을 못 찾았어요. 다시 들어 볼까요?";
    }
    void status() {
        QFETCH(QString, step);
        QFETCH(QString, shown);
        QFETCH(bool, running);
        QFETCH(bool, spinner);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        const QVariantMap s = P::statusFor(step, shown, running);
        QCOMPARE(s.value("spinner").toBool(), spinner);
        QCOMPARE(s.value("symbol").toString(), symbol);
        QCOMPARE(s.value("text").toString(), text);
    }

    void rowMarksOnlyOnThePickedRow() {
        QCOMPARE(P::rowMarkFor(true, "finding"), QStringLiteral("spinner"));
        QCOMPARE(P::rowMarkFor(true, "answered"), QStringLiteral("done"));
        QCOMPARE(P::rowMarkFor(true, "near"), QStringLiteral("done"));
        QCOMPARE(P::rowMarkFor(true, "missed"), QStringLiteral("question"));
        QCOMPARE(P::rowMarkFor(true, "waiting"), QStringLiteral("arrow"));
        // A row that was not picked keeps the arrow for each of the five outcomes, so a result is
        // never marked on a question the user did not press.
        for (const char* s : {"waiting", "finding", "answered", "near", "missed"})
            QCOMPARE(P::rowMarkFor(false, s), QStringLiteral("arrow"));
    }

    void playButtonAndMeetingKey() {
        // Either flag alone gives the listening label, whatever the outcome. With both off the
        // outcome decides: "near" offers to listen again, while "missed" goes back to the first
        // label.
        QCOMPARE(P::playLabelFor(true, false, "answered"), QStringLiteral("듣는 중"));
        QCOMPARE(P::playLabelFor(false, true, "waiting"), QStringLiteral("듣는 중"));
        QCOMPARE(P::playLabelFor(false, false, "near"), QStringLiteral("다시 듣기"));
        QCOMPARE(P::playLabelFor(false, false, "missed"), QStringLiteral("들려주기"));
        // The key joins the question and whether the AI key is missing, so a change in either
        // gives a different string. "unknown" counts as not missing, and an empty question leaves
        // just "|false".
        QCOMPARE(P::meetingKeyFor(QStringLiteral("환불은 어떻게 해요?"), "missing"),
                 QStringLiteral("환불은 어떻게 해요?|true"));
        QCOMPARE(P::meetingKeyFor(QString(), "unknown"), QStringLiteral("|false"));
    }

    // The first argument is the outcome before, the second the new one. It is recorded only if it
    // is "answered" or "near" and differs from the one before, so the same success is not recorded
    // twice, while "answered" turning into "near" is.
    void recordsOnlyAChangeToASuccess() {
        QVERIFY(P::recordsFor("finding", "answered"));
        QVERIFY(P::recordsFor("answered", "near"));
        QVERIFY(!P::recordsFor("answered", "answered"));
        QVERIFY(!P::recordsFor("finding", "missed"));
        QVERIFY(!P::recordsFor("waiting", "finding"));
    }

    // Without a usable AI key the questions and the spoken line are not shown: the line
    // under the title says what the prompt in their place brings, never asks for a press.
    void subtitleFollowsTheKey_data() {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("keyMissing");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("sub");
        QTest::newRow("ask") << false << false << false << "하나를 눌러 보세요. 화면 위 Velmo에 답이 떠요.";
        // The sign-in flag is set here without a missing key and changes nothing: it only chooses
        // between the two wordings used when the key is missing.
        QTest::newRow("meeting") << true << false << true << "들려주기를 누르면 Velmo가 듣고 답해요.";
        QTest::newRow("ask, no key") << false << true << false
                                     << "AI 키를 저장하면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.";
        QTest::newRow("meeting, no key") << true << true << false
                                         << "AI 키를 저장하면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.";
        QTest::newRow("ask, signed out") << false << true << true
                                         << "AI를 쓸 수 있게 되면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.";
        QTest::newRow("meeting, signed out") << true << true << true
                                             << "AI를 쓸 수 있게 되면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.";
    }
    void subtitleFollowsTheKey() {
        QFETCH(bool, meeting);
        QFETCH(bool, keyMissing);
        QFETCH(bool, signIn);
        QFETCH(QString, sub);
        QCOMPARE(P::subtitle(meeting ? OnboardingStep::meeting : OnboardingStep::ask, keyMissing, signIn), sub);
    }

    // While the AI service's address is the trouble the line asks for the address to be
    // fixed, never for a key.
    void subtitleNamesARefusedAddress_data() {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<QString>("sub");
        QTest::newRow("ask") << false << "AI 서비스 주소를 고치면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.";
        QTest::newRow("meeting") << true << "AI 서비스 주소를 고치면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.";
    }
    void subtitleNamesARefusedAddress() {
        QFETCH(bool, meeting);
        QFETCH(QString, sub);
        // The last argument marks the address as the trouble. The key counts as missing at the
        // same time, and the address wording must win over the key wording.
        const QString line = P::subtitle(meeting ? OnboardingStep::meeting : OnboardingStep::ask, true, false, true);
        QCOMPARE(line, sub);
        // Guards the rule apart from the exact text: whoever rewords the expected lines above
        // still cannot bring the key back into them.
        QVERIFY(!line.contains(QStringLiteral("AI 키")));
    }

    // With a source connected the step says where its examples come from and what it sends
    // to the AI service as they are there (both steps show it; the answer went once); with the sample, or no usable key, it says nothing of it.
    void sourceNote_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("sampleNote");
        QTest::addColumn<bool>("keyMissing");
        QTest::addColumn<bool>("said");
        QTest::newRow("a source connected") << true << false << false << true;
        QTest::newRow("the sample") << false << true << false << false;
        QTest::newRow("nothing to search") << false << false << false << false;
        // The same source as in the first row, but without a usable key the note about sending is
        // left out.
        QTest::newRow("a source, no usable key") << true << false << true << false;
    }
    void sourceNote() {
        QFETCH(bool, connected);
        QFETCH(bool, sampleNote);
        QFETCH(bool, keyMissing);
        QFETCH(bool, said);
        const QString note = P::sourceNote(connected, sampleNote, keyMissing);
        QCOMPARE(!note.isEmpty(), said);
        // The note tells the user that the question and the passages found in their documents go
        // to the AI service before any press. Its wording has to change together with when or what
        // the step sends.
        if (said)
            QCOMPARE(note, QStringLiteral("예시 질문은 연결한 곳에서 골랐어요. 들려줄 질문의 답을 미리 준비하려고, 예시 "
                                          "질문이 정해지면 누르기 전에 그 질문과 내 문서에서 찾은 부분을 AI 서비스로 "
                                          "보내요."));
    }

    void keycapsAndTexts() {
        QCOMPARE(P::keycapFor("ask"), QStringLiteral("Ctrl+Alt+Super+A"));
        QCOMPARE(P::keycapFor("meeting"), QStringLiteral("Ctrl+Alt+Super+M"));
        QCOMPARE(P::hintFor("meeting"), QStringLiteral("회의 시작 · 끝내기"));
        QVERIFY(P::noteShown(false, true));
        QVERIFY(!P::noteShown(true, true));
        // An empty optional means the value is not known yet, and the note stays hidden rather
        // than appearing on a guess.
        QVERIFY(!P::noteShown(false, std::nullopt));
        // Both notes explain the sample service, for different reasons: true says the user's own
        // source is still being prepared, false that nothing is connected.
        QCOMPARE(P::sampleNoteFor(true), QStringLiteral("준비하는 동안 예시 결제 서비스로 보여 드려요."));
        QCOMPARE(P::sampleNoteFor(false), QStringLiteral("연결한 곳이 없어서 예시 결제 서비스로 보여 드려요."));
    }
};

// Qt Test finds the slots through the class's meta-object. As Q_OBJECT stands in a .cpp file, the
// generated .moc has to be included after the class, and under this file's own name.
VELMO_TEST_CLASS(GuideStepRulesTest)
#include "GuideStepRulesTest.moc"
