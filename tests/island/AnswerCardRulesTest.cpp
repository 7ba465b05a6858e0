#include <QTest>
#include <functional>

#include "island/AnswerCardRules.h"
#include "support/TestMain.h"

using namespace velmo;
using Footer = AnswerCardRules::Footer;

namespace {
Card citedCard(const QString& id, std::optional<qint64> chunk) {
    Card c;
    c.id = id;
    c.kind = "code";
    c.path = "src/" + id;
    c.chunk = chunk;
    return c;
}
// A found block with two cards, shown, answered and citing chunk 1.
MeetingBlock answered() {
    MeetingBlock b;
    b.id = "m1";
    b.phase = MeetingBlock::Phase::found();
    b.cards = {citedCard("a", 1), citedCard("b", 2)};
    b.shown = true;
    b.answer = "답이에요 [1]";
    b.cited = {1};
    b.answerDone = true;
    return b;
}
using Change = std::function<void(MeetingBlock&)>;
}  // namespace

Q_DECLARE_METATYPE(Change)

class AnswerCardRulesTest : public QObject {
    Q_OBJECT
private slots:
    void status_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("hint");
        QTest::newRow("finding") << Change([](MeetingBlock& b) { b.phase = MeetingBlock::Phase::finding(); }) << 1
                                 << "thinking" << "" << 2 << false;
        QTest::newRow("failed") << Change([](MeetingBlock& b) { b.phase = MeetingBlock::Phase::failed("엔진이 멈췄어요"); })
                                << 2 << "note" << "찾다가 멈췄어요. 엔진이 멈췄어요" << 0 << false;
        QTest::newRow("waiting for sync, even with cards")
            << Change([](MeetingBlock& b) { b.waitingSync = "GitHub 2/5"; }) << 3 << "note"
            << "아직 처음 동기화 중이에요(GitHub 2/5). 질문은 적어 두고, 끝나면 찾아 드릴게요." << 0 << false;
        QTest::newRow("no source")
            << Change([](MeetingBlock& b) { b.noSource = true; }) << 4 << "note"
            << "연결한 서비스가 없어서 찾지 않았어요. 질문은 적어 두고, 연결하면 다시 찾아 드릴게요." << 0 << false;
        QTest::newRow("no source, first time: hint")
            << Change([](MeetingBlock& b) { b.noSource = b.firstNoSource = true; }) << 4 << "note"
            << "연결한 서비스가 없어서 찾지 않았어요. 질문은 적어 두고, 연결하면 다시 찾아 드릴게요." << 0 << true;
        QTest::newRow("no cards") << Change([](MeetingBlock& b) { b.cards.clear(); }) << 5 << "note"
                                  << "찾은 곳이 없어요. 회의 정리에 문서로 남길 질문으로 적어 둘게요." << 0 << false;
        QTest::newRow("fallback with trouble")
            << Change([](MeetingBlock& b) {
                   b.fallback = true;
                   b.trouble = "서비스가 붐벼서 기다리는 중이에요";
               })
            << 6 << "note" << "서비스가 붐벼서 기다리는 중이에요. 순위를 다시 매기지 못해서 비슷한 순서대로 보여 드려요."
            << 0 << false;
        QTest::newRow("fallback") << Change([](MeetingBlock& b) { b.fallback = true; }) << 6 << "note"
                                  << "순위를 다시 매기지 못해서 비슷한 순서대로 보여 드려요." << 0 << false;
        QTest::newRow("not shown") << Change([](MeetingBlock& b) { b.shown = false; }) << 7 << "note"
                                   << "확실한 곳은 못 찾았어요. 가장 가까운 곳이에요." << 0 << false;
        QTest::newRow("no answer in the material")
            << Change([](MeetingBlock& b) { b.answer = "찾은 자료에는 답이 없어요. 다만"; }) << 8 << "note"
            << "카드에서 답을 찾지는 못했어요. 가장 가까운 곳이에요." << 0 << false;
        QTest::newRow("answer") << Change([](MeetingBlock&) {}) << 9 << "answer" << "답이에요 [1]" << 0 << false;
        QTest::newRow("done without answer")
            << Change([](MeetingBlock& b) { b.answer.reset(); }) << 10 << "note" << "가장 관련 있는 파일이에요." << 0
            << false;
        QTest::newRow("writing") << Change([](MeetingBlock& b) {
            b.answer.reset();
            b.answerDone = false;
        }) << 11 << "thinking"
                                 << "" << 1 << false;
    }
    void status() {
        QFETCH(Change, change);
        QFETCH(int, row);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, hint);
        MeetingBlock b = answered();
        change(b);
        const AnswerCardRules::Status s = AnswerCardRules::status(b);
        QCOMPARE(s.row, row);
        QCOMPARE(s.kind, kind);
        QCOMPARE(s.text, text);
        QCOMPARE(s.lines, lines);
        QCOMPARE(s.hint, hint);
    }

    void footer_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("mode");  // -1 none, 0 in person, 1 remote
        QTest::addColumn<Footer>("footer");
        const Change voice = [](MeetingBlock& b) { b.origin = MeetingBlock::Origin::spoken(std::nullopt); };
        const Change slack = [](MeetingBlock& b) { b.origin = MeetingBlock::Origin::slack("#dev", "민지"); };
        QTest::newRow("typed") << Change([](MeetingBlock&) {}) << 0 << Footer::none;
        QTest::newRow("voice in person") << voice << 0 << Footer::enlarge;
        QTest::newRow("voice remote") << voice << 1 << Footer::none;
        QTest::newRow("voice, no meeting") << voice << -1 << Footer::none;
        QTest::newRow("slack, any mode") << slack << 1 << Footer::slackCopy;
        QTest::newRow("slack, no meeting") << slack << -1 << Footer::slackCopy;
        QTest::newRow("slack without cards") << Change([slack](MeetingBlock& b) {
            slack(b);
            b.cards.clear();
        }) << 0 << Footer::none;
        QTest::newRow("voice still finding") << Change([voice](MeetingBlock& b) {
            voice(b);
            b.phase = MeetingBlock::Phase::finding();
        }) << 0 << Footer::none;
    }
    void footer() {
        QFETCH(Change, change);
        QFETCH(int, mode);
        QFETCH(Footer, footer);
        MeetingBlock b = answered();
        change(b);
        const std::optional<MeetingMode> m =
            mode < 0 ? std::nullopt : std::optional<MeetingMode>(mode == 0 ? MeetingMode::inPerson : MeetingMode::remote);
        QCOMPARE(AnswerCardRules::footer(b, m), footer);
    }

    void nearAndQuiet_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("near");
        QTest::addColumn<QList<bool>>("quiet");  // per card, then a third card without chunk
        QTest::newRow("cites the first") << Change([](MeetingBlock&) {}) << false << QList<bool>{false, true, true};
        QTest::newRow("cites nothing: none dimmed")
            << Change([](MeetingBlock& b) { b.cited.clear(); }) << false << QList<bool>{false, false, false};
        QTest::newRow("no answer yet") << Change([](MeetingBlock& b) { b.answer.reset(); }) << false
                                       << QList<bool>{false, false, false};
        QTest::newRow("not shown: near") << Change([](MeetingBlock& b) { b.shown = false; }) << true
                                         << QList<bool>{false, false, false};
        QTest::newRow("fallback: near") << Change([](MeetingBlock& b) { b.fallback = true; }) << true
                                        << QList<bool>{false, false, false};
        QTest::newRow("no answer in the material: near")
            << Change([](MeetingBlock& b) { b.answer = "찾은 자료에는 답이 없어요"; }) << true
            << QList<bool>{false, false, false};
    }
    void nearAndQuiet() {
        QFETCH(Change, change);
        QFETCH(bool, near);
        QFETCH(QList<bool>, quiet);
        MeetingBlock b = answered();
        b.cards.append(citedCard("c", std::nullopt));
        change(b);
        QCOMPARE(AnswerCardRules::near(b), near);
        QList<bool> got;
        for (const Card& c : b.cards)
            got.append(AnswerCardRules::quiet(b, c));
        QCOMPARE(got, quiet);
    }
};

VELMO_TEST_CLASS(AnswerCardRulesTest)
#include "AnswerCardRulesTest.moc"
