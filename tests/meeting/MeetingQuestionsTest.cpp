/*
 * Follows a question through a meeting, whether typed, heard in speech or passed on from Slack:
 * the search, the answer, the block on screen, the saved record and the analytics counts. A case
 * scripts the engine's HTTP replies, starts the meeting, speaks or asks, and waits for the block
 * to finish before reading it. A typed question searches through /ask and a heard one through a
 * cards request for its utterance; the answer request then takes its chunk numbers from the cards
 * found. Saved meetings are read after settled() or stop(), because the disk follows the model
 * with a delay.
 */
#include "meeting/MeetingRules.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
// A body that is not a JSON object parses to an empty one, and a missing key then reads as an
// empty array through toArray(). Checks that expect an empty context therefore accept an absent
// key as well as an empty list.
QJsonObject body(const FakeHttpServer::Request& r) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
}
// Cards a and c are given the numbers 11 and 13 while b gets none. That gap lets a caller check
// that three cards can be found and yet just two numbers go into the answer request.
QJsonObject asked(bool shown = true, bool low = false) {
    return {{"cards", QJsonArray{card("a", 11), card("b"), card("c", 13, "notion")}},
            {"shown", shown},
            {"low_confidence", low}};
}
}  // namespace

class MeetingQuestionsTest : public QObject {
    Q_OBJECT
private slots:
    void typedQuestionWithContext() {
        MeetingFixture f;
        // This reply carries no fired mark, so the spoken line becomes context and raises no
        // question of its own; the single block checked below comes from lookUp().
        f.server.on("POST", sessionAudio, heardReply("1", "배포는 금요일이에요"));
        f.server.on("POST", "/ask", reply(asked()));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.startMeeting();
        f.say();
        // The spoken line has to reach the model before the question goes out, otherwise the
        // context sent with the search could still be empty.
        QVERIFY(f.settled());
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        // No event loop runs between lookUp() and these checks, so the block, its id and its place
        // on screen must be set before lookUp() returns, while the search is still unanswered.
        QCOMPARE(f.model->blocks().size(), 1);
        QCOMPARE(f.model->blocks()[0].id, QString("m1"));
        QCOMPARE(f.model->shown(), MeetingModel::Shown::answerOf("m1"));
        QVERIFY(waitUntil([&] { return f.model->blocks()[0].answerDone; }));
        const MeetingBlock& b = f.model->blocks()[0];
        QVERIFY(b.phase.isFound());
        QCOMPARE(b.answer, std::optional<QString>("금요일에 배포해요 [1]"));
        // The cited 1 matches the [1] in the answer text. It is not a chunk number, which here
        // would be 11 or 13.
        QCOMPARE(b.cited, QList<qint64>{1});
        QCOMPARE(body(f.requests("/ask")[0]).value("context").toArray(), QJsonArray{"화자: 배포는 금요일이에요"});
        const QJsonObject answerBody = body(f.requests("/answer")[0]);
        // Card b has no chunk number and is left out, so three found cards give the two ids 11 and
        // 13, still in card order.
        QCOMPARE(answerBody.value("chunk_ids").toArray(), (QJsonArray{11, 13}));
        QCOMPARE(answerBody.value("context").toArray(), QJsonArray{"화자: 배포는 금요일이에요"});
        QVERIFY(f.log.lines().contains("asked m1: 3 cards, shown true"));
        // The answer's checkpoint put the meeting on disk with its question; the list shows
        // it once the disk has it.
        QVERIFY(f.settled());
        const SavedMeeting* saved = f.saved(f.model->record()->id);
        QVERIFY(saved);
        QCOMPARE(saved->questions.size(), 1);
        QCOMPARE(saved->questions[0].asker, std::optional<QString>("typed"));
        QVERIFY(!saved->questions[0].unanswered);
        // The card on disk keeps no snippet, score or local path, so code that reads a saved
        // meeting back has to cope without them.
        QCOMPARE(saved->questions[0].cards[0].snippet, QString());
        QVERIFY(!saved->questions[0].cards[0].score.has_value());
        QVERIFY(!saved->questions[0].cards[0].localPath.has_value());
        QCOMPARE(f.count<AnalyticsEvent::AnswerShown>(), 1);
        f.model->stop();
    }

    // The meeting's last spoken lines go only with a question asked while the meeting
    // runs: typed by the user, not a sample and not a practice question. After the end, and
    // for every practice question, the search and the answer carry none.
    void spokenLinesGoOnlyWithAQuestionOfTheRunningMeeting_data() {
        QTest::addColumn<QString>("when");   // "during", "after" (the meeting stopped), "practice"
        QTest::addColumn<QString>("how");    // "typed", "guide" (the guide's practice question), "sample"
        QTest::addColumn<bool>("carries");
        QTest::newRow("typed during the meeting") << "during" << "typed" << true;
        QTest::newRow("typed after the meeting ended") << "after" << "typed" << false;
        QTest::newRow("the guide's question during the meeting") << "during" << "guide" << false;
        QTest::newRow("the guide's question after the meeting") << "after" << "guide" << false;
        QTest::newRow("a sample question during the meeting") << "during" << "sample" << false;
        QTest::newRow("typed in a practice meeting") << "practice" << "typed" << false;
    }
    void spokenLinesGoOnlyWithAQuestionOfTheRunningMeeting() {
        QFETCH(QString, when);
        QFETCH(QString, how);
        QFETCH(bool, carries);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "배포는 금요일이에요"));
        f.server.on("POST", "/ask", reply(asked()));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        // The meeting is started by hand here because the practice rows need their own third
        // argument to start(). The engine is made ready first so that a session can be opened at
        // once.
        f.engine.ready(f.server.port());
        auto source = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::inPerson, source, when == "practice", false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return f.model->state().isListening(); }));
        f.say();
        QVERIFY(f.settled());
        // The line is in the model's context in every row, practice included. An empty context in
        // the requests below is therefore the result of the rule and not of nothing having been
        // said.
        QCOMPARE(f.model->context().size(), 1);
        if (when == "after") {
            f.model->stop();
            // Stopping is not finished when stop() returns, so the question waits until the state
            // is idle and the record is gone; asked sooner, it could still count as part of the
            // meeting.
            QVERIFY(waitUntil([&] { return f.model->state().isIdle() && !f.model->record(); }));
        }
        f.model->setQuery("배포 언제?");
        // A sample goes straight to lookUp() with its last argument true. The other rows go
        // through ask(), which gets its text from the query set above and is told by its argument
        // whether the guide is asking.
        if (how == "sample")
            f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), true);
        else
            f.model->ask(how == "guide");
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks()[0].answerDone; }));
        QCOMPARE(f.requests("/ask").size(), size_t(1));
        QCOMPARE(f.requests("/answer").size(), size_t(1));
        const QJsonArray lines = carries ? QJsonArray{"화자: 배포는 금요일이에요"} : QJsonArray{};
        QCOMPARE(body(f.requests("/ask")[0]).value("context").toArray(), lines);
        QCOMPARE(body(f.requests("/answer")[0]).value("context").toArray(), lines);
        if (f.model->isRunning())
            f.model->stop();
    }

    // An answer request carries what the privacy page says it does: the found passages up
    // to its count, in card order, and the conversation's last lines up to its count.
    void answerCarriesWhatThePrivacyPageSays() {
        MeetingFixture f;
        // The replies in the vector are handed out one per request, so the four spoken lines get
        // four different texts. Letting each line settle before the next is spoken keeps that
        // pairing fixed.
        f.server.on("POST", sessionAudio,
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "하나"), heardReply("2", "둘"),
                                                       heardReply("3", "셋"), heardReply("4", "넷")});
        QJsonArray cards;
        // Seven cards, all with a number, are more than one answer request may carry, so the cut
        // has something to remove.
        for (int i = 1; i <= 7; ++i)
            cards.append(card(QString("c%1").arg(i), i));
        f.server.on("POST", "/ask", reply({{"cards", cards}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일이요 [1]"}, {"cited", QJsonArray{1}}}));
        f.startMeeting();
        for (int i = 0; i < 4; ++i) {
            f.say(i * 3000);
            QVERIFY(f.settled());
        }
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks()[0].answerDone; }));
        const QJsonObject answerBody = body(f.requests("/answer")[0]);
        // Of the cards 1 to 7 the first five go out, and of the four lines the last three, oldest
        // first, so the first line is dropped. Both the literal lists and the constants are
        // checked: changing a constant alone makes this fail.
        QCOMPARE(answerBody.value("chunk_ids").toArray(), (QJsonArray{1, 2, 3, 4, 5}));
        QCOMPARE(answerBody.value("chunk_ids").toArray().size(), meeting::answerPassages);
        QCOMPARE(answerBody.value("context").toArray(), (QJsonArray{"화자: 둘", "화자: 셋", "화자: 넷"}));
        QCOMPARE(answerBody.value("context").toArray().size(), meeting::contextLines);
        f.model->stop();
    }

    // A heard question starts in the audio reply: its fired mark makes the model ask for the cards
    // of utterance 4 and then for the answer. The block takes the voice v2 as its id, where a
    // typed one gets an id such as m1. A typed question is asked first to show how the two are
    // ordered.
    void heardQuestion() {
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("4", "배포 언제 해요?", {{"fired", true}, {"voice", "v2"}, {"p_lookup", 0.91}}));
        f.server.on("POST", "/sessions/s1/utterances/4/cards", reply(asked()));
        f.server.on("POST", "/answer", reply({{"answer", "금요일이요"}, {"cited", QJsonArray{2}}}));
        f.startMeeting();
        f.model->lookUp("먼저 타자로", MeetingBlock::Origin::typed(), false);
        f.say();
        QVERIFY(f.settled());
        // The size is checked first because until the heard question arrives, index 0 is the typed
        // one. New blocks go to the front.
        QVERIFY(waitUntil([&] { return f.model->blocks().size() == 2 && f.model->blocks()[0].answerDone; }));
        const MeetingBlock& b = f.model->blocks()[0];
        QCOMPARE(b.id, QString("v2"));
        QCOMPARE(b.origin, MeetingBlock::Origin::spoken(QString("v2")));
        QCOMPARE(b.answer, std::optional<QString>("금요일이요"));
        QCOMPARE(f.model->meetingOf().value("v2"), f.model->record()->id);
        QVERIFY(f.logged("heard 4 (- v2): fired true p 0.91"));
        QVERIFY(waitUntil([&] { return f.loggedStart("latency 4: heard "); }));
        const auto live = f.model->live();
        // The live record lists questions oldest first, the reverse of blocks(), so the heard one
        // is at index 1 here and at index 0 above. It carries a voice and no asker, while a typed
        // question is saved with the asker "typed".
        QCOMPARE(live->questions.size(), 2);
        QCOMPARE(live->questions[1].voice, std::optional<QString>("v2"));
        QVERIFY(!live->questions[1].asker.has_value());
        f.model->stop();
    }

    void noSourceKeepsTheQuestion_data() {
        QTest::addColumn<bool>("firstSync");
        QTest::newRow("no source") << false;
        QTest::newRow("first sync running") << true;
    }
    // Without a source a question ends at once as found and done, and no search is sent. The hint
    // for the first such question is given once: the older block gets it, the newer does not.
    // While a first sync runs, the block notes the sync instead and the hint is not used up, so
    // its default stays unset.
    void noSourceKeepsTheQuestion() {
        QFETCH(bool, firstSync);
        MeetingFixture f;
        f.model->hasSource = [] { return false; };
        if (firstSync)
            f.model->firstSync = [] { return std::optional<QString>("GitHub 동기화 중 · 40%"); };
        f.startMeeting();
        f.model->lookUp("이거 어디 있지?", MeetingBlock::Origin::typed(), false);
        f.model->lookUp("저건?", MeetingBlock::Origin::typed(), false);
        drainEvents();
        const MeetingBlock& older = f.model->blocks()[1];
        QVERIFY(older.noSource && older.answerDone && older.phase.isFound());
        QCOMPARE(older.firstNoSource, !firstSync);
        QVERIFY(!f.model->blocks()[0].firstNoSource);
        QCOMPARE(older.waitingSync.has_value(), firstSync);
        QCOMPARE(f.defaults->boolValue("hint.noSourceShown").has_value(), !firstSync);
        QCOMPARE(f.requests("/ask").size(), size_t(0));
        QCOMPARE(f.count<AnalyticsEvent::QuestionUnanswered>(), 2);
        // The list shows what the disk has, once it has it.
        QVERIFY(f.settled());
        const SavedMeeting* saved = f.saved(f.model->record()->id);
        QVERIFY(saved);
        QCOMPARE(saved->questions[0].noSource, std::optional<bool>(true));
        QVERIFY(saved->questions[0].unanswered);
        f.model->stop();
    }

    // A failed search or answer request ends the block failed; it is never saved,
    // exported or counted as answered, and nothing keeps spinning.
    void failedLookupsAreNotAnswered_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("cards request fails") << "cards";
        QTest::newRow("answer request fails") << "answer";
        QTest::newRow("typed search fails") << "ask";
    }
    // Each row breaks a different step. With "cards" and "answer" the spoken line is fired and its
    // cards or answer request returns 500. With "ask" the line is not fired, so the one block
    // comes from the typed question, whose search returns 503.
    void failedLookupsAreNotAnswered() {
        QFETCH(QString, what);
        MeetingFixture f;
        f.defaults->set("meetingNotes", false);
        f.server.on("POST", sessionAudio, heardReply("4", "배포 언제 해요?", {{"fired", what != "ask"}}));
        f.server.on("POST", "/sessions/s1/utterances/4/cards",
                    what == "cards" ? reply({{"error", "boom"}}, 0, 500) : reply(asked()));
        f.server.on("POST", "/ask", reply({{"error", "boom"}}, 0, 503));
        f.server.on("POST", "/answer", reply({{"error", "boom"}}, 0, 500));
        f.startMeeting();
        f.say();
        if (what == "ask")
            f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks()[0].answerDone; }));
        QVERIFY(f.settled());
        const MeetingBlock b = f.model->blocks()[0];
        QVERIFY(b.phase.isFailed());
        // The text is compared up to the first digit of the status, which fits both the 500 and
        // the 503 rows.
        QVERIFY(b.phase.text.startsWith("검색 엔진이 오류를 돌려줬어요 (5"));
        QVERIFY(!b.answer.has_value());
        QVERIFY(b.unanswered());
        // The id is taken before stop(), since the model lets go of its record when the meeting
        // ends.
        const QString id = f.model->record()->id;
        f.model->stop();
        const SavedMeeting* saved = f.saved(id);
        QVERIFY(saved);
        QCOMPARE(saved->questions.size(), 1);
        QVERIFY(saved->questions[0].unanswered);
        const auto* ended = f.last<AnalyticsEvent::MeetingEnded>();
        QVERIFY(ended);
        QCOMPARE(ended->questions, qint64(1));
        QCOMPARE(ended->answered, qint64(0));
        QCOMPARE(ended->unanswered, qint64(1));
    }

    // Having cards on show is enough to count as answered even with no answer text, as the low
    // confidence row has it. An answer that says the material holds none counts as unanswered, and
    // a failed phase outweighs the cards it still has.
    void savedStatus_data() {
        QTest::addColumn<int>("phase");  // 0 failed, 1 finding, 2 found
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("unanswered");
        QTest::newRow("answered") << 2 << true << 2 << "답" << false;
        QTest::newRow("said no answer") << 2 << true << 2 << "찾은 자료에는 답이 없어요." << true;
        QTest::newRow("not shown") << 2 << false << 2 << "" << true;
        QTest::newRow("no cards") << 2 << true << 0 << "" << true;
        QTest::newRow("low confidence, shown with cards") << 2 << true << 2 << "" << false;
        QTest::newRow("still finding") << 1 << false << 0 << "" << true;
        QTest::newRow("failed") << 0 << true << 2 << "" << true;
    }
    void savedStatus() {
        QFETCH(int, phase);
        QFETCH(bool, shown);
        QFETCH(int, cards);
        QFETCH(QString, answer);
        QFETCH(bool, unanswered);
        MeetingBlock b;
        b.id = "v1";
        // The voice differs from the block's id on purpose: the saved voice must be v3, from the
        // origin, and not v1.
        b.origin = MeetingBlock::Origin::spoken(QString("v3"));
        b.phase = phase == 0 ? MeetingBlock::Phase::failed("x") : phase == 1 ? MeetingBlock::Phase::finding()
                                                                            : MeetingBlock::Phase::found();
        b.shown = shown;
        for (int i = 0; i < cards; ++i)
            b.cards.append(Card::fromEngine(card(QString::number(i), i)));
        // An empty cell in the table means that no answer was set at all, so the optional stays
        // unset rather than holding an empty string.
        if (!answer.isEmpty())
            b.answer = answer;
        QCOMPARE(b.saved()->unanswered, unanswered);
        QCOMPARE(b.saved()->voice, std::optional<QString>("v3"));
        // A block that came from Slack is not written into the meeting, so saved() returns nothing
        // whatever its phase or cards.
        b.origin = MeetingBlock::Origin::slack("#dev", "kim");
        QVERIFY(!b.saved().has_value());
    }

    // The counter behind the ids runs on across meetings and across typed and Slack questions: m1
    // is asked before any meeting, m2 comes from Slack in the first one, and the first question of
    // the second meeting is m3. Starting again at m1 would let two blocks share an id.
    void idsNeverRepeat() {
        MeetingFixture f;
        f.model->hasSource = [] { return false; };
        f.model->lookUp("하나", MeetingBlock::Origin::typed(), false);
        f.startMeeting();
        f.model->fromSlack("#dev", "kim", "둘");
        f.model->stop();
        f.startMeeting();
        f.model->lookUp("셋", MeetingBlock::Origin::typed(), false);
        QCOMPARE(f.model->blocks()[0].id, QString("m3"));
        f.model->stop();
        // The question m1 was asked with no meeting running, so it belongs to none and must have
        // no entry here.
        QVERIFY(!f.model->meetingOf().contains("m1"));
    }
};

VELMO_TEST_CLASS(MeetingQuestionsTest)
#include "MeetingQuestionsTest.moc"
