// What the island and the main window bind to: the model's notifying properties and the
// blocks as a list model with row-level notifications.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "support/MeetingFixture.h"
#include "support/ReplyGate.h"
#include "meeting/MeetingBlocks.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Sets only the id and the question, leaving the other fields at their defaults. The role checks
// in listModelNotifiesRows rely on that: the phase they read as "finding" is the default one.
MeetingBlock block(const QString& id) {
    MeetingBlock b;
    b.id = id;
    b.question = "질문 " + id;
    return b;
}

}  // namespace

// The first test drives a bare MeetingBlocks. The other two run a whole MeetingModel on the
// fixture's fake engine and read it through property(), by name, as a binding would, so a renamed
// property fails here.
class MeetingBindingTest : public QObject {
    Q_OBJECT
private slots:
    void listModelNotifiesRows() {
        MeetingBlocks blocks;
        // The tester listens to the model's signals and checks its consistency around each change,
        // so it has to be attached before the first row goes in. In QtTest mode a broken rule
        // fails this test.
        QAbstractItemModelTester tester(&blocks, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&blocks, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&blocks, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&blocks, &QAbstractItemModel::modelReset);

        blocks.prepend(block("m1"));
        blocks.prepend(block("m2"));
        QCOMPARE(inserted.size(), 2);
        // rowsInserted carries parent, first and last, so at(1).at(1) is the first row of the
        // second insertion.
        QCOMPARE(inserted.at(1).at(1).toInt(), 0);  // the newest goes on top
        QCOMPARE(blocks.rowCount(), 2);

        QVERIFY(blocks.change("m1", [](MeetingBlock& b) { b.answer = QStringLiteral("금요일이에요"); }));
        QCOMPARE(changed.size(), 1);
        // m1 went in at row 0 and was pushed to row 1 when m2 was prepended.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        // A change that changes nothing says nothing; an unknown block is no change.
        QVERIFY(blocks.change("m1", [](MeetingBlock&) {}));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!blocks.change("m9", [](MeetingBlock& b) { b.shown = true; }));

        // Every property is a role of its own, and the whole block one more.
        const QHash<int, QByteArray> roles = blocks.roleNames();
        const int answerRole = roles.key("answer");
        const int phaseRole = roles.key("phase");
        // QHash::key() returns 0 for a name it does not find, so a value above 0 proves the role
        // exists.
        QVERIFY(answerRole > 0 && phaseRole > 0);
        QCOMPARE(blocks.data(blocks.index(1), answerRole).toString(), QString("금요일이에요"));
        QCOMPARE(blocks.data(blocks.index(1), phaseRole).toString(), QString("finding"));
        QCOMPARE(blocks.data(blocks.index(0), MeetingBlocks::BlockRole).value<MeetingBlock>().id, QString("m2"));

        blocks.clear();
        // Clearing is announced as one reset, not as row removals, so a view drops all it holds at
        // once.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(blocks.rowCount(), 0);
    }

    void propertiesNotify() {
        MeetingFixture f;
        // Held until the state before the engine's answer is read.
        test::ReplyGate gate;
        f.server.on("POST", "/ask",
                    gate.hold(reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}})));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요"}, {"cited", QJsonArray{1}}}));
        MeetingModel& m = *f.model;
        QSignalSpy state(&m, &MeetingModel::stateChanged);
        QSignalSpy mode(&m, &MeetingModel::modeChanged);
        QSignalSpy started(&m, &MeetingModel::startedAtChanged);
        QSignalSpy current(&m, &MeetingModel::currentChanged);
        QSignalSpy trail(&m, &MeetingModel::trailChanged);
        QSignalSpy shown(&m, &MeetingModel::shownChanged);

        f.startMeeting(MeetingMode::remote);
        // Only a lower bound: the state passes through at least one other value before it is
        // listening.
        QVERIFY(state.size() >= 2);
        QCOMPARE(m.property("state").value<MeetingState>().kindName(), QString("listening"));
        QCOMPARE(m.property("mode").toString(), QString("remote"));
        QCOMPARE(mode.size(), 1);
        QCOMPARE(m.property("startedAt").toDateTime(), f.clock.now());
        QCOMPARE(started.size(), 1);
        QVERIFY(!m.property("closingAt").toDateTime().isValid());
        // With no block to show, the property is an invalid QVariant, not an empty block.
        QVERIFY(!m.property("current").isValid());

        m.setQuery("배포는 언제 하나요");
        m.ask();
        // The reply to /ask is still held, so the block, its id and its question must all be in
        // place before the engine has answered.
        QCOMPARE(m.property("shown").value<MeetingShown>().kindName(), QString("answer"));
        QCOMPARE(m.property("shown").value<MeetingShown>().id, QString("m1"));
        QVERIFY(shown.size() >= 1);
        QCOMPARE(current.size(), 1);
        QCOMPARE(m.property("current").value<MeetingBlock>().question, QString("배포는 언제 하나요"));
        gate.open();
        QVERIFY(waitUntil([&] { return m.blocks().value(0).answerDone; }));
        // The shown block changed: current follows; the trail needs two blocks.
        QVERIFY(current.size() >= 2);
        QCOMPARE(m.property("current").value<MeetingBlock>().answerText(), QString("금요일에 배포해요"));
        QCOMPARE(trail.size(), 0);
        QVERIFY(m.property("trail").toList().isEmpty());

        m.setQuery("누가 맡았나요");
        m.ask();
        // Read straight after ask() with no wait: the second block alone makes the trail notify,
        // before its answer is awaited.
        QVERIFY(trail.size() >= 1);
        QCOMPARE(m.property("trail").toList().size(), 2);
        auto* list = m.property("blocks").value<MeetingBlocks*>();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 2);

        // Peeking at another block changes current and says so.
        const int before = current.size();
        // The second question made a newer block, so m1 is now the older one. The count is
        // compared with the one taken just before, since earlier changes to current are only known
        // as a minimum.
        m.look("m1");
        QCOMPARE(m.property("peeking").toString(), QString("m1"));
        QCOMPARE(current.size(), before + 1);
        QCOMPARE(m.property("current").value<MeetingBlock>().id, QString("m1"));

        m.stop();
        QCOMPARE(m.property("state").value<MeetingState>().kindName(), QString("idle"));
        // Stopping clears the start time to an invalid date, while the mode stays readable.
        QVERIFY(!m.property("startedAt").toDateTime().isValid());
        QCOMPARE(m.property("mode").toString(), QString("remote"));  // kept after the stop
    }

    void failedStateCarriesItsText() {
        MeetingFixture f;
        f.engine.fail(QStringLiteral("엔진이 멈췄어요"));
        // The retry fails with the same text as the first failure, so the expected message holds
        // whichever of the two the model reports.
        f.engine.failAgainOnRetry = EngineLink::State::failed(QStringLiteral("엔진이 멈췄어요"));
        f.model->start(MeetingMode::inPerson, std::make_shared<ScriptedSource>(), false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return f.model->state().isFailed(); }));
        const MeetingState s = f.model->property("state").value<MeetingState>();
        QCOMPARE(s.kindName(), QString("failed"));
        QCOMPARE(s.text, QString("엔진이 멈췄어요"));
        QVERIFY(f.logged("meeting failed to start: 엔진이 멈췄어요"));
        // A failed start must be logged as a failure only, not also as a meeting stopped while
        // starting.
        QVERIFY(!f.log.lines().contains("meeting stopped while starting"));
    }
};

VELMO_TEST_CLASS(MeetingBindingTest)
#include "MeetingBindingTest.moc"
