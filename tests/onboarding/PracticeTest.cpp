// The practice steps: which examples are offered, the line the practice meeting plays,
// what a step shows, and the model on a live meeting over the loopback fake engine.
#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "design/ViewHarness.h"
#include "island/IslandModel.h"
#include "island/IslandTypes.h"
#include "onboarding/ClipPlayer.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/PracticeRules.h"
#include "support/FakeVoice.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;
using Outcome = PracticeOutcome;
using S = OnboardingStep;

// An engine reply for one candidate: certain with cards, or not; the others fail.
struct Scripted {
    // Index into PracticeRules::candidates(). The fake /ask handler turns it into the candidate's
    // text and compares that with the request, so an index beyond that list would read out of
    // range.
    int candidate;  // 0-based
    // Drives two parts of the reply at once: "shown" takes this value, and the reply carries a
    // card only when it is true. "low_confidence" stays false either way.
    bool certain;
    double score;
    // Holds the reply back, so a row can set the order of arrival apart from the order of the
    // candidates.
    int delayMs;
};

// Test data columns keep their values as QVariant, which needs a metatype for each custom type.
// The macro specialises a Qt template and must stand outside the anonymous namespace, after the
// type it names.
Q_DECLARE_METATYPE(PracticeOutcome)
Q_DECLARE_METATYPE(OnboardingStep)
Q_DECLARE_METATYPE(Scripted)

namespace {

// The moment the practice begins in the rule tests. Rows place their blocks relative to it, and a
// fixed UTC time keeps the results independent of the machine's clock and zone.
const QDateTime since(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

// The strings are matched loosely: any origin but "typed" becomes a spoken one, and any phase but
// "finding" or "failed" becomes found. A misspelt phase in a row would therefore test the found
// case without an error.
MeetingBlock block(const QString& origin, const QString& phase, int secondsAfter, bool shown = true, int cards = 1,
                   std::optional<QString> answer = std::nullopt) {
    MeetingBlock b;
    b.origin = origin == "typed" ? MeetingBlock::Origin::typed() : MeetingBlock::Origin::spoken(std::nullopt);
    b.phase = phase == "finding"  ? MeetingBlock::Phase::finding()
              : phase == "failed" ? MeetingBlock::Phase::failed("실패")
                                  : MeetingBlock::Phase::found();
    // A negative offset puts the block before the practice: -1 gives 08:59:59 against a start of
    // 09:00:00.
    b.at = since.addSecs(secondsAfter);
    b.shown = shown;
    for (int i = 0; i < cards; ++i)
        b.cards.append(Card{});
    b.answer = std::move(answer);
    return b;
}

// Builds a sample that is always ready, with its questions in the order given. That order matters,
// because the expectations below depend on which matching question comes first.
IndexState::SampleInfo sample(QList<std::pair<QString, QString>> questions) {
    IndexState::SampleInfo s;
    s.ready = true;
    // An empty use is stored as nullopt, not as an empty string, so a row can hold a question that
    // has no use at all.
    for (const auto& [text, use] : questions)
        s.questions.append({text, use.isEmpty() ? std::nullopt : std::optional<QString>(use)});
    return s;
}


}  // namespace

// The first tests call PracticeRules directly, one run per row of the matching _data slot, which
// Qt Test pairs by name. The later ones drive an OnboardingModel against a MeetingFixture of their
// own, so no server replies, requests or settings carry over between tests.
class PracticeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<OnboardingModel> model(MeetingFixture& f, PracticeVoice::Options voice = {}) {
        // The model is handed plain pointers to the fixture's clock, settings and meeting. Each
        // test declares the fixture before the model, so the model is destroyed first. Sharing the
        // clock is also what lets f.clock.advance move the model's own waits.
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.clock = &f.clock;
        services.voice = std::move(voice);
        auto m = std::make_unique<OnboardingModel>(nullptr, std::move(services), f.defaults.get());
        m->setMeeting(f.model.get());
        return m;
    }
    // The gate is the path of a file that a test creates when a held rendering may go on. Tests
    // that don't need to hold it leave the path empty.
    static PracticeVoice::Options voiceIn(const QTemporaryDir& dir, const QString& gate = {}) {
        return fakeVoice(dir.path(), gate);
    }
    // Sets up a full success: a search with one card that is shown, then a fixed answer text. The
    // practice meeting test compares against that exact text, so the two have to change together.
    static void answerEverything(MeetingFixture& f) {
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 4)}}, {"shown", true}, {"low_confidence", false},
                                           {"best_p", 0.8}}));
        f.server.on("POST", "/answer", reply({{"answer", "make run 으로 실행해요"}}));
    }

private slots:
    void latest_data() {
        QTest::addColumn<QList<MeetingBlock>>("blocks");  // newest first
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<PracticeOutcome>("outcome");
        // The block with this answer is found, shown and has a card, so only the wording separates
        // "near" from "answered". The text must stay equal to the sentence the rules recognise.
        const QString noAnswer = "찾은 자료에는 답이 없어요. 다른 말로 물어봐 주세요.";
        QTest::newRow("nothing asked") << QList<MeetingBlock>{} << S::ask << Outcome::waiting;
        // One second before the start is enough to leave a block out: the list isn't empty here,
        // yet the outcome is the same as when nothing was asked.
        QTest::newRow("typed before the practice") << QList<MeetingBlock>{block("typed", "found", -1)} << S::ask << Outcome::waiting;
        QTest::newRow("finding") << QList<MeetingBlock>{block("typed", "finding", 1)} << S::ask << Outcome::finding;
        QTest::newRow("failed") << QList<MeetingBlock>{block("typed", "failed", 1)} << S::ask << Outcome::missed;
        QTest::newRow("answered") << QList<MeetingBlock>{block("typed", "found", 1)} << S::ask << Outcome::answered;
        QTest::newRow("said no answer") << QList<MeetingBlock>{block("typed", "found", 1, true, 1, noAnswer)} << S::ask << Outcome::near;
        // Together with the next row this shows what the cards decide: one card that was not shown
        // still counts as near, while a shown block with no cards is a miss.
        QTest::newRow("not shown with cards") << QList<MeetingBlock>{block("typed", "found", 1, false)} << S::ask << Outcome::near;
        QTest::newRow("no cards") << QList<MeetingBlock>{block("typed", "found", 1, true, 0)} << S::ask << Outcome::missed;
        QTest::newRow("spoken counts for the meeting") << QList<MeetingBlock>{block("voice", "found", 1)} << S::meeting << Outcome::answered;
        // The same found block answers the ask step but not the meeting step. Each of the two
        // steps looks only at its own origin, typed or spoken.
        QTest::newRow("typed does not") << QList<MeetingBlock>{block("typed", "found", 1)} << S::meeting << Outcome::waiting;
        QTest::newRow("spoken not for asking") << QList<MeetingBlock>{block("voice", "found", 1)} << S::ask << Outcome::waiting;
        QTest::newRow("other steps wait") << QList<MeetingBlock>{block("typed", "found", 1)} << S::listen << Outcome::waiting;
        // The newest try is what shows: success after a first miss, a new search in progress.
        QTest::newRow("answered after a miss") << QList<MeetingBlock>{block("typed", "found", 5), block("typed", "failed", 1)}
                                               << S::ask << Outcome::answered;
        // The block at 5 s comes first in the list and decides alone. The older success at 1 s
        // must not show through while the new search runs.
        QTest::newRow("newest still finding") << QList<MeetingBlock>{block("typed", "finding", 5), block("typed", "found", 1)}
                                              << S::ask << Outcome::finding;
    }
    void latest() {
        QFETCH(QList<MeetingBlock>, blocks);
        QFETCH(OnboardingStep, step);
        QFETCH(PracticeOutcome, outcome);
        QCOMPARE(PracticeRules::latest(blocks, since, step), outcome);
        // Without a start time no block can belong to the practice, so each row gives waiting
        // here, even those that are answered above.
        QCOMPARE(PracticeRules::latest(blocks, std::nullopt, step), Outcome::waiting);
    }

    // Which card on the island is the practice's: what leaving the practice puts away.
    void fromPractice_data() {
        QTest::addColumn<MeetingBlock>("question");
        QTest::addColumn<bool>("begun");
        QTest::addColumn<bool>("practice");
        MeetingBlock heardInPractice = block("voice", "found", 1);
        // For a heard question this flag is the evidence, not the time. The last row has it on a
        // block from 60 s before the start, with no practice begun, and still counts; an unflagged
        // one heard after the start does not.
        heardInPractice.practice = true;
        MeetingBlock heardBefore = block("voice", "found", -60);
        heardBefore.practice = true;
        QTest::newRow("typed since the practice began") << block("typed", "found", 1) << true << true;
        QTest::newRow("still being looked up") << block("typed", "finding", 1) << true << true;
        // A typed question carries no flag, so it is judged by time alone: it needs a begun
        // practice and a time that isn't before the start.
        QTest::newRow("typed before it began") << block("typed", "found", -1) << true << false;
        QTest::newRow("typed, no practice begun") << block("typed", "found", 1) << false << false;
        QTest::newRow("heard in a real meeting") << block("voice", "found", 1) << true << false;
        QTest::newRow("heard in the practice meeting") << heardInPractice << true << true;
        QTest::newRow("heard in an earlier practice meeting") << heardBefore << false << true;
    }
    void fromPractice() {
        QFETCH(MeetingBlock, question);
        QFETCH(bool, begun);
        QFETCH(bool, practice);
        // When the practice has not begun the rule gets nullopt instead of a time, which is how
        // the model's missing start is expressed.
        QCOMPARE(PracticeRules::fromPractice(question, begun ? std::optional<QDateTime>(since) : std::nullopt), practice);
    }

    void meetingLine_data() {
        QTest::addColumn<bool>("fromSample");
        QTest::addColumn<QStringList>("examples");  // {"-"}: none
        QTest::addColumn<QString>("spoken");        // "" none
        QTest::addColumn<QString>("search");
        // With two examples the second is used. The spoken line wraps it in an opening and a
        // closing phrase, while the search text stays the bare example, so the framing never
        // reaches the search.
        QTest::newRow("second example framed") << false << QStringList{"이 프로젝트는 어떻게 실행해요?", "테스트는 어떻게 돌려요?"}
                                               << "음, 테스트는 어떻게 돌려요? 혹시 아는 분 있어요?" << "테스트는 어떻게 돌려요?";
        // The added question mark belongs to the spoken line only: "배포 순서" is spoken with one and
        // searched without.
        QTest::newRow("question mark added") << false << QStringList{"a?", "배포 순서"}
                                             << "음, 배포 순서? 혹시 아는 분 있어요?" << "배포 순서";
        // With no second example the only one is taken, rather than giving no line.
        QTest::newRow("only one") << false << QStringList{"이 프로젝트는 어떻게 실행해요?"}
                                  << "음, 이 프로젝트는 어떻게 실행해요? 혹시 아는 분 있어요?" << "이 프로젝트는 어떻게 실행해요?";
        QTest::newRow("no examples yet") << false << QStringList{"-"} << "" << "";
        // An empty list and no list at all lead to the same result, no line, so a caller needn't
        // tell them apart.
        QTest::newRow("empty examples") << false << QStringList{} << "" << "";
        QTest::newRow("sample's spoken line unchanged") << true << QStringList{"-"} << "재시도 다 실패한 이벤트는 어디로 가요?"
                                                        << "재시도 다 실패한 이벤트는 어디로 가요?";
    }
    void meetingLine() {
        QFETCH(bool, fromSample);
        QFETCH(QStringList, examples);
        QFETCH(QString, spoken);
        QFETCH(QString, search);
        // The mix covers the choices in one sample: two "spoken" questions, of which the first is
        // taken, one question without a use, and five "ask" entries less one. Rows with fromSample
        // false get the same sample and must ignore it.
        const auto s = sample({{"q1", "ask"}, {"q2", "ask"}, {"재시도 다 실패한 이벤트는 어디로 가요?", "spoken"}, {"q3", ""},
                               {"q4", "ask"}, {"q5", "ask"}, {"다른 말", "spoken"}});
        const auto given = examples == QStringList{"-"} ? std::nullopt : std::optional<QStringList>(examples);
        const auto line = PracticeRules::meetingLine(fromSample, s, given);
        // An empty spoken column means that no line is expected, so presence is checked before the
        // contents are read.
        QCOMPARE(line.has_value(), !spoken.isEmpty());
        if (line)
            QCOMPARE(*line, (PracticeRules::Line{spoken, search}));
        // Only "ask" questions qualify and three are the limit: q3 is passed over for having no
        // use, and q5 is left out as the fourth.
        QCOMPARE(PracticeRules::sampleExamples(s), (QStringList{"q1", "q2", "q4"}));
        // A sample without a "spoken" question gives no line; its "ask" questions are not used as
        // a substitute.
        QCOMPARE(PracticeRules::meetingLine(true, sample({{"q1", "ask"}}), std::nullopt), std::nullopt);
    }

    // The engine's answers to the six candidates, gathered in the order they arrive
    // (set here by reply delays).
    void examplesFromTheEngine_data() {
        QTest::addColumn<QList<Scripted>>("replies");  // the others fail
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<QString>("line");
        const QStringList c = PracticeRules::candidates();
        // Candidate 0 has the highest score, 0.99, but is not certain and loses to both certain
        // ones. Those tie at 0.9, so candidate 3, which replies at once, comes before candidate 1,
        // 300 ms later. The log's "of 3" counts the usable replies, not the six requests.
        QTest::newRow("certain first, equal scores by arrival")
            << QList<Scripted>{{3, true, 0.9, 0}, {1, true, 0.9, 300}, {0, false, 0.99, 0}} << QStringList{c[3], c[1]}
            << "onboarding examples: 2 certain of 3";
        QTest::newRow("arrival decides, not the candidates' order")
            << QList<Scripted>{{1, true, 0.9, 0}, {3, true, 0.9, 300}} << QStringList{c[1], c[3]}
            << "onboarding examples: 2 certain of 2";
        // With no certain reply the score decides: 0.7 and 0.5 are kept in that order and 0.3 is
        // dropped, although it belongs to the first candidate.
        QTest::newRow("none certain: the best two")
            << QList<Scripted>{{0, false, 0.3, 0}, {2, false, 0.7, 0}, {4, false, 0.5, 0}} << QStringList{c[2], c[4]}
            << "onboarding examples: 0 certain of 3";
        // Failed replies are not an error for the user: the first two candidates are offered
        // unchecked, and the log reads 0 of 0.
        QTest::newRow("all fail: the first two") << QList<Scripted>{} << c.mid(0, 2) << "onboarding examples: 0 certain of 0";
    }
    void examplesFromTheEngine() {
        QFETCH(QList<Scripted>, replies);
        QFETCH(QStringList, examples);
        QFETCH(QString, line);
        MeetingFixture f;
        const QStringList c = PracticeRules::candidates();
        // The candidate is recognised by the text in the request body, so the script holds
        // whatever order the requests come in. The handler keeps its own copies of the replies and
        // candidates.
        f.server.on("POST", "/ask", [replies, c](const FakeHttpServer::Request& r) {
            const QString text = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value("text").toString();
            for (const Scripted& s : replies) {
                if (c[s.candidate] != text)
                    continue;
                QJsonArray cards;
                if (s.certain)
                    cards.append(card("c"));
                return reply({{"cards", cards}, {"shown", s.certain}, {"low_confidence", false}, {"best_p", s.score}},
                             s.delayMs);
            }
            // Reached by each candidate without a script entry; the model has to leave such a
            // reply out of its count.
            return FakeHttpServer::Reply{500, R"({"error":"boom"})"};
        });
        auto m = model(f);
        QSignalSpy checking(m.get(), &OnboardingModel::checkingChanged);
        // The engine comes up a few checks later.
        auto task = m->findExamples();
        // The flag is already up when findExamples returns its task, before the engine exists. The
        // search then waits on the fake clock, so it goes on only as the test advances it.
        QVERIFY(m->checking());
        f.clock.advance(3000);
        f.engine.ready(f.server.port());
        f.clock.advance(1000);
        runTask(std::move(task));
        QVERIFY(!m->checking());
        // One change on and one off: the repeated checks for the engine must not make the flag
        // flicker.
        QCOMPARE(checking.count(), 2);
        QCOMPARE(m->examples(), std::optional<QStringList>(examples));
        QCOMPARE(m->fromSample(), std::optional<bool>(false));
        QVERIFY(f.log.lines().contains(line));
        // All six candidates are asked, whatever the earlier replies were. The second call below
        // must leave this number as it is.
        QCOMPARE(f.requests("/ask").size(), size_t(6));
        // Found once and kept.
        runTask(m->findExamples());
        QCOMPARE(f.requests("/ask").size(), size_t(6));
    }

    void noEngineLeavesNoExamples() {
        MeetingFixture f;
        auto m = model(f);
        auto task = m->findExamples();
        // Steps through at most 600 fake seconds and leaves as soon as the model gives up, so the
        // test takes little real time and doesn't fix the exact waiting limit.
        for (int i = 0; i < 600 && m->checking(); ++i)
            f.clock.advance(1000);
        runTask(std::move(task));
        QVERIFY(!m->checking());
        // No engine gives no list at all. That differs from an engine whose replies all fail,
        // where the first two candidates are offered.
        QCOMPARE(m->examples(), std::nullopt);
    }

    void aiKeyFromTheEngineConfig_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("keys");  // JSON array
        QTest::addColumn<QString>("aiKey");
        // Only the openrouter entry is looked at, and only its "missing" state counts. Another key
        // that is missing, or an openrouter key that is refused, reads as "ok".
        QTest::newRow("missing") << 200 << R"([{"name":"brivana","path":"b","state":"ok"},{"name":"openrouter","path":"o","state":"missing"}])" << "missing";
        QTest::newRow("refused is not missing") << 200 << R"([{"name":"openrouter","path":"o","state":"refused"}])" << "ok";
        QTest::newRow("no openrouter entry") << 200 << R"([{"name":"brivana","path":"b","state":"missing"}])" << "ok";
        QTest::newRow("engine error leaves it unknown") << 500 << "[]" << "unknown";
    }
    void aiKeyFromTheEngineConfig() {
        QFETCH(int, status);
        QFETCH(QString, keys);
        QFETCH(QString, aiKey);
        MeetingFixture f;
        const QJsonObject models{{"stt", "s"}, {"answer", "a"}};
        const QJsonObject thresholds{{"gate", 0.5}, {"show", 0.6}};
        f.server.on("GET", "/config",
                    reply({{"models", models}, {"model_defaults", models}, {"thresholds", thresholds},
                           {"threshold_defaults", thresholds}, {"keys", QJsonDocument::fromJson(keys.toUtf8()).array()},
                           {"log_text", false}},
                          0, status));
        auto m = model(f);
        runTask(m->checkAIKey());  // no engine yet: nothing asked
        QCOMPARE(m->aiKeyName(), QString("unknown"));
        QCOMPARE(f.server.requests("GET", "/config").size(), size_t(0));
        f.engine.ready(f.server.port());
        // The same call now gets through, so the earlier "unknown" was not kept as a final result.
        // With status 500 it stays "unknown", which is different from "missing".
        runTask(m->checkAIKey());
        QCOMPARE(m->aiKeyName(), aiKey);
    }

    void markingAndLeavingPractice() {
        MeetingFixture f;
        auto m = model(f);
        OnboardingProgress p;
        p.step = S::ask;
        p.skipped = {S::sources, S::ask, S::meeting};
        m->setProgress(p);
        // Practising one step clears both practice steps from the skipped set: ask and meeting go,
        // while sources, which is no practice step, stays.
        m->markPracticed(S::ask, Outcome::answered);
        QCOMPARE(m->progress().skipped, std::set<S>{S::sources});
        QCOMPARE(m->practiced().value(S::ask), Outcome::answered);
        // Puts the three skipped steps back, so that the next check shows what leavePractice does
        // by itself.
        m->setProgress(p);
        m->leavePractice();
        QCOMPARE(m->progress().skipped, std::set<S>{S::sources});
    }

    // Warming up twice renders and asks once; playing runs a practice meeting on the
    // rendered line that the rehearsal answers when the line has been heard.
    void practiceMeetingIsAnsweredByTheRehearsal() {
        MeetingFixture f;
        QTemporaryDir dir;
        answerEverything(f);
        f.engine.ready(f.server.port());
        auto m = model(f, voiceIn(dir));
        // The second example becomes the meeting's line, so the rehearsal below is about
        // installing, not about running the project.
        m->setExamples(QStringList{"이 프로젝트는 어떻게 실행해요?", "설치는 어떻게 해요?"});
        m->beginPractice();
        m->prepareMeeting();
        m->prepareMeeting();
        QVERIFY(m->rehearsal());
        QCOMPARE(m->rehearsal()->line, QString("음, 설치는 어떻게 해요? 혹시 아는 분 있어요?"));
        // The answer request follows the search, so once it has arrived the /ask count is settled
        // and a second search from the repeated call would have had its chance to show.
        QVERIFY(waitUntil([&] { return f.requests("/answer").size() == 1; }));
        QCOMPARE(f.requests("/ask").size(), size_t(1));

        // Speaking while the line is rendered: a line rendered already (a loaded machine
        // reaches this point late) is played at once, speaking on and off within the call.
        QSignalSpy speaking(m.get(), &OnboardingModel::speakingChanged);
        auto playing = m->playMeeting();
        QVERIFY(m->speaking() || speaking.count() == 2);
        runTask(std::move(playing));
        QVERIFY(!m->speaking());
        // The meeting may still be starting when the play task ends, so either state is accepted
        // here and listening is waited for separately.
        QVERIFY(f.model->isRunning() || f.model->state().isStarting());
        QVERIFY(waitUntil([&] { return f.model->state().isListening(); }));
        QVERIFY(f.model->practicing());
        QCOMPARE(f.model->trigger(), ATrigger::onboarding);
        QVERIFY(f.model->rehearsal());
        // The meeting is given the whole spoken line as its question, framing included, not the
        // shorter search text.
        QCOMPARE(f.model->rehearsal()->question, m->rehearsal()->line);
        // The user hears the same line the meeting hears.
        QVERIFY(waitUntil([&] { return !m->voice()->player()->playing().isEmpty(); }));
        QVERIFY(m->voice()->player()->playing().startsWith(dir.path() + "/velmo-practice-"));

        // The replay runs out: the meeting stops and shows the prepared answer.
        QSignalSpy latest(m.get(), &OnboardingModel::latestChanged);
        // The condition itself moves the fake clock by 100 ms at each poll. Without that the
        // replay would never run out, since no real time reaches it.
        QVERIFY(waitUntil([&] {
            f.clock.advance(100);
            return !f.model->isRunning();
        }, 30000));
        // The meeting stopping and the answer being complete are separate events, so the block is
        // read only after answerDone.
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks().first().answerDone; }));
        // Taken by value, because its id is compared later, when the second meeting has changed
        // the list.
        const MeetingBlock shown = f.model->blocks().first();
        QVERIFY2(shown.answer == std::optional<QString>("make run 으로 실행해요"),
                 qPrintable(QString("%1 %2 cards=%3 shown=%4 n=%5").arg(shown.question, shown.phaseKind()).arg(shown.cards.size())
                                .arg(shown.shown).arg(f.model->blocks().size())));
        QCOMPARE(m->latest(S::meeting), Outcome::answered);
        QVERIFY(latest.count() > 0);
        // Still the one search made while warming up: the answer on the island came from the
        // rehearsal, not from a new request.
        QCOMPARE(f.requests("/ask").size(), size_t(1));
        // The line played is no speech to transcribe: none of its sound went to the engine.
        QVERIFY(f.requests(sessionAudio).empty());

        // A second play while nothing changed reuses the rehearsal, whose answer serves again.
        runTask(m->playMeeting());
        QVERIFY2(waitUntil([&] { return f.model->state().isListening(); }), qPrintable(f.log.lines().join("\n")));
        QVERIFY(waitUntil([&] {
            f.clock.advance(100);
            return !f.model->isRunning();
        }, 30000));
        // The new id matters: the first meeting's finished block could still head the list and
        // would satisfy the other two conditions at once.
        QVERIFY(waitUntil([&] {
            return !f.model->blocks().isEmpty() && f.model->blocks().first().id != shown.id &&
                   f.model->blocks().first().answerDone;
        }));
        QCOMPARE(f.model->blocks().first().answer, std::optional<QString>("make run 으로 실행해요"));
        QCOMPARE(f.requests("/ask").size(), size_t(1));
        QVERIFY(f.requests(sessionAudio).empty());
    }

    void nothingIsPreparedWithoutAnAIKey() {
        MeetingFixture f;
        QTemporaryDir dir;
        // The engine is up, so the missing key is the only thing that can hold the preparation
        // back.
        f.engine.ready(f.server.port());
        auto m = model(f, voiceIn(dir));
        m->setExamples(QStringList{"설치는 어떻게 해요?"});
        f.server.on("GET", "/config", reply({{"models", QJsonObject{{"stt", "s"}, {"answer", "a"}}},
                                             {"model_defaults", QJsonObject{{"stt", "s"}, {"answer", "a"}}},
                                             {"thresholds", QJsonObject{{"gate", 0.5}, {"show", 0.6}}},
                                             {"threshold_defaults", QJsonObject{{"gate", 0.5}, {"show", 0.6}}},
                                             {"keys", QJsonArray{QJsonObject{{"name", "openrouter"}, {"path", "o"}, {"state", "missing"}}}},
                                             {"log_text", false}}));
        // Has to come before prepareMeeting, which goes by the key state the model already holds.
        // Until this call that state is "unknown", not "missing".
        runTask(m->checkAIKey());
        m->prepareMeeting();
        QVERIFY(!m->rehearsal());
        // Playing is held back by the same key state as preparing: no line is spoken and no
        // meeting starts.
        runTask(m->playMeeting());
        QVERIFY(!m->speaking());
        QVERIFY(!f.model->isRunning());
        QCOMPARE(f.requests("/ask").size(), size_t(0));
    }

    // A real meeting that starts while the line is being rendered gets no practice question.
    void realMeetingDuringRenderingGetsNoPracticeLine() {
        MeetingFixture f;
        QTemporaryDir dir;
        answerEverything(f);
        const QString gate = dir.filePath("gate");
        auto m = model(f, voiceIn(dir, gate));
        m->setExamples(QStringList{"설치는 어떻게 해요?"});
        auto playing = m->playMeeting();
        // The rendering is held at the gate, so the play is certain to be unfinished when the real
        // meeting starts.
        QVERIFY(m->speaking());
        auto source = f.startMeeting();
        QVERIFY(f.model->isRunning());
        // Creating the file lets the rendering finish. It must happen after the real meeting is
        // running; earlier, the play could start its practice meeting first.
        QFile(gate).open(QIODevice::WriteOnly);
        runTask(std::move(playing));
        QVERIFY(!m->speaking());
        // The play went on after the rendering and found a meeting running: that meeting keeps its
        // own source, and neither the practice mark nor a rehearsal is put on it.
        QCOMPARE(f.model->source(), source.get());
        QVERIFY(!f.model->practicing());
        QVERIFY(!f.model->rehearsal());
        QVERIFY(m->voice()->player()->playing().isEmpty());
        // And while it runs, a play does nothing at all.
        runTask(m->playMeeting());
        QVERIFY(!m->speaking());
        // Stops the meeting while its source is still held here; the source was declared after the
        // fixture and is let go before it.
        f.model->stop();
    }

    void askOnIslandFromTheSample() {
        MeetingFixture f;
        answerEverything(f);
        f.engine.ready(f.server.port());
        auto m = model(f);
        std::vector<AnalyticsEvent> events;
        // The sink is shared by the whole process and refers to a local vector, so it is cleared
        // right after the call, before that vector can go out of scope.
        Analytics::sink = [&](const AnalyticsEvent& e) { events.push_back(e); };
        m->askOnIsland("이 프로젝트는 어떻게 실행해요?");  // no sample ready: as if typed
        Analytics::sink = nullptr;
        QVERIFY(!f.model->blocks().isEmpty());
        QVERIFY(f.model->blocks().first().origin.isTyped());
        QCOMPARE(f.model->blocks().first().question, QString("이 프로젝트는 어떻게 실행해요?"));
        // With no sample ready the question is an ordinary typed one: the block is not marked as
        // the sample's and no analytics event is sent during the call.
        QVERIFY(!f.model->blocks().first().sample);
        QVERIFY(events.empty());
    }

    // An example pressed puts it on the island asked and selected, the field open or not:
    // what the user types next is a question of its own, not glued to the example's end.
    void anExamplePressedIsSelectedOnTheIsland() {
        MeetingFixture f;
        answerEverything(f);
        f.engine.ready(f.server.port());
        auto m = model(f);
        // The types must be registered before the harness loads its QML, which imports
        // Velmo.Island and names IslandModel as a property type.
        registerIslandTypes();
        IslandModel island(f.model.get(), &f.clock);
        // The Loader stays inactive until the island property is set, so Pill is never created
        // with a null island. The property is filled in from C++ once the harness has loaded.
        ViewHarness h("    property IslandModel island\n"
                      "    Loader { active: root.island !== null\n"
                      "        sourceComponent: Pill { island: root.island } }\n",
                      QSize(900, 300), "import Velmo.Island\n");
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        h.root()->setProperty("island", QVariant::fromValue(&island));
        drainEvents();
        // Looks the field up at each call instead of keeping a pointer, since the Loader's
        // contents may appear only after the first question.
        const auto selected = [&] { return h.find("askInput")->property("selectedText").toString(); };
        // Sends each character as a press and release with text but no key code. The events go to
        // the window, so they reach the field only if it has the focus, which the test thereby
        // checks as well.
        const auto type = [&](const QString& text) {
            for (const QChar ch : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(h.window(), &press);
                QCoreApplication::sendEvent(h.window(), &release);
            }
            drainEvents();
        };
        const QString first = QStringLiteral("테스트는 어떻게 돌려요?");
        m->askOnIsland(first);
        drainEvents();
        QVERIFY(h.find("askInput"));
        QCOMPARE(h.find("askInput")->property("text").toString(), first);
        // The whole example is selected, so the first typed character replaces it: the query below
        // is "abc", not the example followed by "abc".
        QCOMPARE(selected(), first);
        type(QStringLiteral("abc"));
        QCOMPARE(f.model->query(), QStringLiteral("abc"));
        // Another example over what the user was writing.
        const QString second = QStringLiteral("배포는 어떻게 해요?");
        // This time the field is open and holds "abc". The example must replace that text, be
        // asked as the newest block and end up selected again.
        m->askOnIsland(second);
        drainEvents();
        QCOMPARE(f.model->blocks().first().question, second);
        QCOMPARE(selected(), second);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output is included below, after the class
// definition it depends on. Qt Test finds the private slots through that meta-object.
VELMO_TEST_CLASS(PracticeTest)
#include "PracticeTest.moc"
