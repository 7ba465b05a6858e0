/*
 * Checks how questions saved without a source are searched later, and how a single question is
 * rehearsed. Saved meetings go into f.library, the fake server replies to /ask and /answer, and
 * searchKeptQuestions writes its results back into the saved meetings. A question goes to /answer
 * only when /ask returns cards that are shown with enough confidence and no error. The search runs
 * in the background, so the tests poll with waitUntil, and some add a short fixed wait to catch
 * requests or saves that should not happen.
 */
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A body that is not JSON or has no text field gives an empty string, not a failure.
QString textOf(const FakeHttpServer::Request& r) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value("text").toString();
}

// noSource is what marks the question as still to be searched. It starts unanswered and without an
// answer, so a test can tell which of the three a search has changed.
SavedQuestion kept(const QString& id, const QString& text) {
    SavedQuestion q;
    q.id = id;
    q.question = text;
    q.asker = "typed";
    q.at = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
    q.noSource = true;
    q.unanswered = true;
    return q;
}

// The day sets the start time in January 2026, so a larger day makes a newer meeting. The id is
// passed separately and has to be kept in step by the caller.
SavedMeeting savedMeeting(const QString& id, int day, QList<SavedQuestion> questions) {
    SavedMeeting m;
    m.id = id;
    m.mode = "inperson";
    m.start = QDateTime(QDate(2026, 1, day), QTime(9, 0), Qt::UTC);
    m.end = m.start.addSecs(600);
    m.notes = SavedMeeting::Notes::done;
    m.questions = std::move(questions);
    TranscriptLine l;
    l.key = "e0:1";
    l.at = m.start;
    l.text = "안녕하세요";
    m.transcript = {l};
    return m;
}

// Replies by question text.
FakeHttpServer::Reply askFor(const QString& text) {
    // This reply has a shown, confident card as well as an error_kind, so the error must count for
    // more than the card.
    if (text == "credit")
        return reply({{"cards", QJsonArray{card("c", 1)}}, {"shown", true}, {"low_confidence", false}, {"error_kind", "credit"}});
    if (text == "hidden")
        return reply({{"cards", QJsonArray{card("h", 2)}}, {"shown", false}, {"low_confidence", false}});
    if (text == "low")
        return reply({{"cards", QJsonArray{card("l", 3)}}, {"shown", true}, {"low_confidence", true}});
    if (text == "broken")
        return reply({{"error", "boom"}}, 0, 500);
    // Texts not named above, such as "answer" and "nothing", get this confident reply. Only the
    // first card is given a number.
    return reply({{"cards", QJsonArray{card("a", 4), card("b")}}, {"shown", true}, {"low_confidence", false}});
}

}  // namespace

class MeetingKeptTest : public QObject {
    Q_OBJECT
private slots:
    void keptQuestionsAcrossTwoMeetings() {
        MeetingFixture f;
        f.library->put(savedMeeting("20260101-090000", 1, {kept("m1", "nothing"), kept("m2", "hidden"), kept("m3", "low")}));
        f.library->put(savedMeeting("20260103-090000", 3, {kept("m4", "answer"), kept("m5", "credit"), kept("m6", "broken")}));
        f.server.on("POST", "/ask", [](const FakeHttpServer::Request& r) { return askFor(textOf(r)); });
        f.server.on("POST", "/answer", [](const FakeHttpServer::Request& r) {
            if (textOf(r) == "nothing")
                return reply({{"answer", "찾은 자료에는 답이 없어요."}, {"cited", QJsonArray{}}});
            return reply({{"answer", "금요일이에요"}, {"cited", QJsonArray{0}}});
        });
        f.engine.ready(f.server.port());
        f.model->searchKeptQuestions();
        QVERIFY(f.log.lines().contains("searching 6 questions kept without a connection"));
        // Six searches but two answers: only "answer" and "nothing" get that far. "credit" and
        // "broken" failed, "hidden" is not shown and "low" lacks confidence.
        QVERIFY(waitUntil([&] { return f.requests("/ask").size() == 6 && f.requests("/answer").size() == 2; }));
        // Leaves time for a surplus request and for the last save before the counts and the saved
        // questions are read.
        QTest::qWait(100);
        drainEvents();
        QStringList order;
        for (const auto& r : f.requests("/ask")) {
            order.append(textOf(r));
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
            QCOMPARE(o.value("context").toArray().size(), 0);
            // The default is true, so a request without the field fails here as well as one that
            // sends true.
            QCOMPARE(o.value("sample").toBool(true), false);
        }
        // The newer meeting goes first, and within a meeting the questions keep their saved order.
        // A failed question does not stop those after it.
        QCOMPARE(order, (QStringList{"answer", "credit", "broken", "nothing", "hidden", "low"}));

        // Reads the saved meeting again at each call, so it sees what was stored. An unknown id
        // gives an empty question, whose fields then fail the comparisons that expect a value.
        auto question = [&](const QString& meetingId, const QString& id) {
            for (const SavedQuestion& q : f.saved(meetingId)->questions)
                if (q.id == id)
                    return q;
            return SavedQuestion{};
        };
        const SavedQuestion answered = question("20260103-090000", "m4");
        QCOMPARE(answered.answer, std::optional<QString>("금요일이에요"));
        QCOMPARE(answered.unanswered, false);
        // noSource is an optional, so this asks for it to be removed. A stored false would still
        // fail.
        QVERIFY(!answered.noSource);
        QCOMPARE(answered.cards.size(), 2);
        QVERIFY(answered.cards[0].snippet.isEmpty());
        QVERIFY(!answered.cards[0].localPath);
        QCOMPARE(answered.asker, std::optional<QString>("typed"));
        // A reply that reports a failure of its own, or a failed search, keeps the question.
        QCOMPARE(question("20260103-090000", "m5").noSource, std::optional<bool>(true));
        QCOMPARE(question("20260103-090000", "m6").noSource, std::optional<bool>(true));
        const SavedQuestion none = question("20260101-090000", "m1");
        // The answer cites nothing, so its text is saved but the question still counts as
        // unanswered.
        QCOMPARE(none.unanswered, true);
        QCOMPARE(none.answer, std::optional<QString>("찾은 자료에는 답이 없어요."));
        // A search that finds nothing to show is still a finished search: the question is no
        // longer kept, but stays unanswered.
        const SavedQuestion hidden = question("20260101-090000", "m2");
        QVERIFY(!hidden.answer);
        QCOMPARE(hidden.unanswered, true);
        QVERIFY(!hidden.noSource);
        const SavedQuestion low = question("20260101-090000", "m3");
        QVERIFY(!low.answer);
        // Low confidence skips the answer, yet the shown card is enough for the question not to
        // count as unanswered.
        QCOMPARE(low.unanswered, false);

        // The next call searches only what is still kept.
        f.server.clearRequests();
        f.model->searchKeptQuestions();
        // Only m5 and m6 are left, the two whose search failed.
        QVERIFY(f.log.lines().contains("searching 2 questions kept without a connection"));
        QVERIFY(waitUntil([&] { return f.requests("/ask").size() == 2; }));
    }

    void nothingWithoutSourceOrKeptQuestions() {
        MeetingFixture f;
        f.engine.ready(f.server.port());
        // Runs before the meeting is put into the library, so this call has no kept question to
        // find. The second call has one but no source, which makes the two conditions separate.
        f.model->searchKeptQuestions();  // nothing kept
        f.library->put(savedMeeting("20260101-090000", 1, {kept("m1", "answer")}));
        f.model->hasSource = [] { return false; };
        f.model->searchKeptQuestions();
        QTest::qWait(50);
        QVERIFY(!f.loggedStart("searching"));
        QCOMPARE(f.requests("/ask").size(), size_t(0));
    }

    void oneBackgroundSearchAtATime() {
        MeetingFixture f;
        f.library->put(savedMeeting("20260101-090000", 1, {kept("m1", "answer")}));
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", false}}, 200));
        f.engine.ready(f.server.port());
        f.model->searchKeptQuestions();
        // Follows at once, while the first search is still waiting for its reply, so it must not
        // send the same question again.
        f.model->searchKeptQuestions();
        QVERIFY(waitUntil([&] { return !f.saved("20260101-090000")->questions[0].noSource; }));
        // The first search is done by now. The extra wait gives a second request time to show up
        // before the count.
        QTest::qWait(300);
        QCOMPARE(f.requests("/ask").size(), size_t(1));
    }

    void typedBlockOnTheIslandIsSearchedAgain() {
        MeetingFixture f;
        f.model->hasSource = [] { return false; };
        // Without a source the lookup still adds the block, marked noSource, so that it can be
        // searched later.
        f.model->lookUp("배포는 언제죠", MeetingModel::Block::Origin::typed(), false);
        QVERIFY(f.model->blocks().first().noSource);
        f.model->hasSource = [] { return true; };
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", false}}));
        f.engine.ready(f.server.port());
        f.model->searchKeptQuestions();
        // The mark goes as soon as the search starts, before the reply is in, so this is checked
        // without waiting.
        QVERIFY(!f.model->blocks().first().noSource);
        QVERIFY(waitUntil([&] { return f.model->blocks().first().answerDone; }));
        QCOMPARE(f.requests("/ask").size(), size_t(1));
        // That log line counts questions in saved meetings, and here only a block on the island
        // was searched.
        QVERIFY(!f.loggedStart("searching"));
    }

    void rehearse_data() {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<int>("answerStatus");
        // Whether rehearse returns a value at all, while the next column says whether that value
        // holds an answer. Only a failed /ask gives no value. A failed /answer gives a value
        // without an answer.
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("answerCalls");
        QTest::newRow("answered") << "answer" << 200 << true << true << 1;
        QTest::newRow("not shown") << "hidden" << 200 << true << false << 0;
        QTest::newRow("low confidence") << "low" << 200 << true << false << 0;
        QTest::newRow("answer fails") << "answer" << 500 << true << false << 1;
        QTest::newRow("ask fails") << "broken" << 200 << false << false << 0;
    }
    void rehearse() {
        QFETCH(QString, ask);
        QFETCH(int, answerStatus);
        QFETCH(bool, result);
        QFETCH(bool, answered);
        QFETCH(int, answerCalls);
        MeetingFixture f;
        // The row's word picks the reply here, because the question sent below is the same in each
        // row.
        f.server.on("POST", "/ask", askFor(ask));
        f.server.on("POST", "/answer", reply({{"answer", "금요일이에요"}}, 0, answerStatus));
        f.engine.ready(f.server.port());
        const auto r = runTask(f.model->rehearse("배포는 언제죠", true));
        QCOMPARE(r.has_value(), result);
        if (r)
            QCOMPARE(r->answer.has_value(), answered);
        QCOMPARE(int(f.requests("/answer").size()), answerCalls);
        if (answerCalls) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("/answer")[0].body)).object();
            // The reply has two cards but only the first has a number, 4, so the other one adds
            // nothing to the list.
            QCOMPARE(o.value("chunk_ids").toArray(), (QJsonArray{4}));
            QCOMPARE(o.value("sample").toBool(), true);
        }
    }

    void rehearseWithoutEngine() {
        MeetingFixture f;
        f.engine.fail("엔진 없음");
        // Makes a retry fail too, so rehearse cannot recover and has to give up before it sends a
        // request.
        f.engine.failAgainOnRetry = EngineLink::State::failed("엔진 없음");
        const auto r = runTask(f.model->rehearse("질문", false));
        QVERIFY(!r);
        QCOMPARE(f.requests("/ask").size(), size_t(0));
    }

    // An answer request that fails is no answer: the question stays kept and is asked
    // again at the next call, never saved as answered.
    void failedAnswerKeepsTheQuestion() {
        MeetingFixture f;
        f.library->put(savedMeeting("20260101-090000", 1, {kept("m1", "answer")}));
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 4)}}, {"shown", true}, {"low_confidence", false}}));
        // Handed out in order: the first search gets the failure and the second gets the answer.
        f.server.on("POST", "/answer", std::vector<FakeHttpServer::Reply>{reply({{"error", "boom"}}, 0, 500),
                                                                          reply({{"answer", "금요일이에요"}})});
        f.engine.ready(f.server.port());
        f.model->searchKeptQuestions();
        QVERIFY(waitUntil([&] { return f.requests("/answer").size() == 1; }));
        // A wrong save would come after the failed reply, so the test waits before it reads the
        // question.
        QTest::qWait(100);
        drainEvents();
        SavedQuestion q = f.saved("20260101-090000")->questions[0];
        QCOMPARE(q.noSource, std::optional<bool>(true));
        QVERIFY(!q.answer);
        QCOMPARE(q.unanswered, true);

        f.model->searchKeptQuestions();
        QVERIFY(waitUntil([&] { return !f.saved("20260101-090000")->questions[0].noSource; }));
        q = f.saved("20260101-090000")->questions[0];
        QCOMPARE(q.answer, std::optional<QString>("금요일이에요"));
        // This reply has no cited field and the question counts as answered, unlike a reply whose
        // cited list is there but empty.
        QCOMPARE(q.unanswered, false);
    }
};

VELMO_TEST_CLASS(MeetingKeptTest)
#include "MeetingKeptTest.moc"
