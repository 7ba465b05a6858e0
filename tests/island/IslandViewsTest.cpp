// The pill, trail and history on the offscreen platform, driven by the real island model
// over a live meeting on the test doubles: clicks, hovers and typing, and what shows.
#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include "design/KeyText.h"
#include "design/ViewHarness.h"
#include "design/Theme.h"
#include "island/IslandModel.h"
#include "island/IslandTypes.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The 11 on the first card is the number the "/answer" reply set up in Stage lists under "cited",
// so change the two together.
QJsonObject askedShown() {
    return {{"cards", QJsonArray{card("a", 11), card("b")}}, {"shown", true}, {"low_confidence", false}};
}

// One island view over a meeting; `view` is the QML of the view, given `root.island`.
struct Stage {
    // Member order matters: the island is built from this fixture's model and clock, so the
    // fixture comes first. Destruction runs in reverse, so the harness and its QML view go before
    // the island they point to, and the island before the model.
    MeetingFixture f;
    IslandModel island{f.model.get(), &f.clock};
    // One entry per request to open the main window: a block's id such as "m1" when a block was
    // tapped, or std::nullopt when the window is asked for without one.
    QList<std::optional<QString>> opened;
    std::unique_ptr<ViewHarness> h;

    // Modes asked for through onStart. The callback only records them and starts no meeting, so a
    // test that needs one running calls f.startMeeting() itself.
    QList<MeetingMode> started;

    // The island types are registered before the harness is built, because its QML imports
    // Velmo.Island. The Loader stays inactive while root.island is null, so the view is not
    // created here but in load(), and its bindings never start out on a null island.
    explicit Stage(const QString& view, QSize size = QSize(900, 500)) {
        registerIslandTypes();
        f.server.on("POST", "/ask", reply(askedShown()));
        f.server.on("POST", "/answer", reply({{"answer", "네 [1]"}, {"cited", QJsonArray{11}}}));
        // Both callbacks capture this, so a Stage has to stay where it was built. A test that puts
        // its own onOpenMain here must append to opened itself if it still compares that list.
        island.onOpenMain = [this](std::optional<QString> id) { opened.append(id); };
        island.onStart = [this](MeetingMode m) { started.append(m); };
        // The text of `view` becomes the value of sourceComponent, so it has to be one complete
        // QML object; a test that needs several items wraps them in a Row.
        h = std::make_unique<ViewHarness>(
            "    property IslandModel island\n    property bool hover: false\n"
            "    Loader { active: root.island !== null\n        sourceComponent: " +
                view + " }\n",
            size, QStringLiteral("import Velmo.Island\n"));
    }
    // Every test calls this before looking for an item. False means the QML did not build, and the
    // harness then holds the errors. Setting the island turns the Loader on, and draining the
    // events lets the new view finish its first updates.
    bool load() {
        if (!h->ok())
            return false;
        h->root()->setProperty("island", QVariant::fromValue(&island));
        drainEvents();
        return true;
    }
    // Looks an item up by its objectName and gives null when there is none, which tests also use
    // to prove that an item no longer exists.
    QQuickItem* item(const char* name) const { return h->find(QString::fromLatin1(name)); }
    // Without a point the click lands on the item's centre; a negative x is what marks that case,
    // so it cannot serve as an offset. A given point is in the item's own coordinates: (4, 4) in
    // an unscaled item placed at (100, 20) clicks the window at (104, 24). The harness settles
    // first, so that the position is not taken from a layout still changing.
    void click(QQuickItem* item, QPointF at = {-1, -1}) {
        h->settle();
        const QPoint p = at.x() < 0 ? h->centreOf(item) : item->mapToScene(at).toPoint();
        QTest::mouseClick(h->window(), Qt::LeftButton, {}, p);
        drainEvents();
    }
    // Typed into the focused item, a character a key.
    void type(const QString& text) {
        // Each QChar becomes one press and one release, so "배포" sends four events. The character
        // travels in the event's text and the key code stays 0, except for the space. A character
        // outside the basic plane would arrive as two halves, so keep test strings within it.
        for (const QChar ch : text) {
            const int key = ch == u' ' ? Qt::Key_Space : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(h->window(), &press);
            QCoreApplication::sendEvent(h->window(), &release);
        }
        drainEvents();
    }
    // A click on the capsule outside its controls: on the eyes.
    void tapPill() { click(item("pillEyes")); }
    // Asks a question as if typed and returns once its answer is complete. The newest block is the
    // first in blocks(), so that is the one waited for, and calls made in a row finish in order
    // and give "m1", "m2", "m3". A timeout in QVERIFY leaves only this helper: the failure is
    // recorded and the calling test runs on.
    void lookUp(const QString& text) {
        f.model->lookUp(text, MeetingBlock::Origin::typed(), false);
        const QString id = f.model->blocks().first().id;
        QVERIFY(waitUntil([&] { return f.model->blocks().first().answerDone; }));
        drainEvents();
    }
};

// The pill's hover is bound to a plain property of the root, so a test switches it by setting
// "hover" and need not hold the mouse over the pill.
const QString pill = QStringLiteral("Pill { objectName: \"pill\"; island: root.island; hovered: root.hover }");

}  // namespace

// Each test builds its own Stage, so no meeting or island passes from one to the next. What
// KeyText remembers does outlive a Stage, and the tests that change it put it back. A slot ending
// in _data supplies the rows for the test of the same name. Q_OBJECT in a .cpp is why the .moc is
// included at the bottom.
class IslandViewsTest : public QObject {
    Q_OBJECT
private slots:
    // With no meeting a tap opens the chooser and the next tap closes it, the chevron turning with
    // it. Neither may open the main window, hence the check on opened at the end.
    void tapWhileIdleTogglesTheChooser() {
        Stage s(pill);
        QVERIFY2(s.load(), qPrintable(s.h->errors()));
        QVERIFY(s.item("startRow")->isVisible());
        QCOMPARE(s.item("chevron")->rotation(), 0.0);
        s.tapPill();
        QCOMPARE(s.f.model->shown(), MeetingShown::chooser());
        QCOMPARE(s.item("chevron")->rotation(), 180.0);
        s.tapPill();
        QCOMPARE(s.f.model->shown(), MeetingShown::nothing());
        QVERIFY(s.opened.isEmpty());
    }

    // A start that waits for the saved meetings says so in the start row and the chooser,
    // whose tiles are off meanwhile; the row offers a start again once it has gone.
    void aStartThatWaitsSaysSo() {
        const QString wait = QStringLiteral("지난 회의를 정리하고 있어요 · 끝나면 시작해요");
        Stage s(pill);
        QVERIFY(s.load());
        QCOMPARE(s.item("startText")->property("text").toString(), QStringLiteral("회의 시작"));
        // The wait is a text on the model: setting it replaces the start row's label and hides the
        // chevron, and setting a null string brings both back.
        s.f.model->setStartWait(wait);
        drainEvents();
        QVERIFY(s.item("startRow")->isVisible());
        QCOMPARE(s.item("startText")->property("text").toString(), wait);
        QVERIFY(!s.item("chevron")->isVisible());
        s.f.model->setStartWait(QString());
        drainEvents();
        QCOMPARE(s.item("startText")->property("text").toString(), QStringLiteral("회의 시작"));
        QVERIFY(s.item("chevron")->isVisible());

        // A second Stage with its own meeting and model, so the wait set and cleared on the pill
        // above has no effect on the chooser here.
        Stage c(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(c.load());
        // The chooser is loaded without the pill around it, so there are no eyes to click and the
        // tap goes straight to the island.
        c.island.tap();
        QVERIFY(!c.item("startBlockerBox")->isVisible());
        c.f.model->setStartWait(wait);
        drainEvents();
        QVERIFY(c.item("startBlockerBox")->isVisible());
        QCOMPARE(c.item("startBlockerText")->property("text").toString(), wait);
        QVERIFY(!c.item("inPersonTile")->isEnabled());
        QVERIFY(!c.item("remoteTile")->isEnabled());
        // A wait is no fault: its box is plain, where a start that cannot be is tinted.
        const QColor waitBox = c.item("startBlockerBox")->property("color").value<QColor>();
        QCOMPARE(waitBox, Theme::fill());
        // The wait and the blocker share one box. The wait is cleared first, so that the colour
        // read next can come only from the blocker.
        c.f.model->setStartWait(QString());
        c.f.model->setStartBlocker(QStringLiteral("저장할 수 없어요"));
        drainEvents();
        // Only a difference from the plain fill is required, so the tint itself can change without
        // touching this test.
        QVERIFY(c.item("startBlockerBox")->property("color").value<QColor>() != waitBox);
    }

    void tapOnABlockOpensTheMainWindowThere() {
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        s.lookUp(QStringLiteral("배포 언제?"));
        QVERIFY(s.item("blockContent")->isVisible());
        QCOMPARE(s.h->find<QQuickItem>("originLabel")->property("text").toString(), QStringLiteral("직접 물었어요"));
        // With a single question there is no earlier one to go back to, and the chip for the
        // history stays hidden.
        QVERIFY(!s.h->find<QQuickItem>("blockHistoryChip")->isVisible());
        s.tapPill();
        // The first question of a meeting has the id "m1", and that id, not an empty one, must
        // reach the main window so that it opens at this block.
        QCOMPARE(s.opened, (QList<std::optional<QString>>{QStringLiteral("m1")}));
        // Opening the main window also puts the block away on the island.
        QCOMPARE(s.f.model->shown(), MeetingShown::nothing());
        s.f.model->stop();
    }

    // A tap is ignored in both states: while the question field is open it must not end the
    // asking, and during the countdown it must neither open the main window nor show anything. The
    // check on opened comes after both taps and so covers the two.
    void tapWhileAskingOrCountingDownDoesNothing() {
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        s.island.beginAsking();
        drainEvents();
        s.tapPill();
        QVERIFY(s.f.model->asking());
        // The asking is closed before the end is proposed, so that the countdown is tried by
        // itself and not behind an open field.
        s.island.close();
        s.f.model->proposeEnd();
        drainEvents();
        // Read right after the proposal, while the full ten seconds are still to run.
        QCOMPARE(s.h->find<QQuickItem>("countdown")->property("text").toString(),
                 QStringLiteral("회의를 끝낼까요? 10초 뒤 정리해요"));
        s.tapPill();
        QVERIFY(s.opened.isEmpty());
        QCOMPARE(s.f.model->shown(), MeetingShown::nothing());
        // "계속 듣기" keeps the meeting going and brings the running bar back. (The button
        // comes with the countdown's content, which may still be on its way in.)
        QVERIFY(waitUntil([&] { return s.item("keepGoing") && s.item("keepGoing")->isVisible(); }));
        s.click(s.item("keepGoing"));
        // An empty closingAt means no end is pending; the checks after it make sure the meeting
        // was kept and not merely that the countdown went.
        QVERIFY(!s.f.model->closingAt());
        QVERIFY(s.f.model->isRunning());
        QVERIFY(s.item("runningContent")->isVisible());
        s.f.model->stop();
    }

    void hoverShowsPauseOrPlay() {
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        drainEvents();
        QVERIFY(!s.item("pauseButton")->isVisible());
        s.h->root()->setProperty("hover", true);
        // The buttons come in some time after the hover begins, so the test waits for both before
        // it reads or clicks either.
        QVERIFY(waitUntil([&] { return s.item("pauseButton")->isVisible() && s.item("stopButton")->isVisible(); }));
        QCOMPARE(s.item("pauseButton")->property("symbol").toString(), QStringLiteral("pause.fill"));
        s.click(s.item("pauseButton"));
        QVERIFY(s.f.model->state().isPaused());
        // Pausing keeps the same button and changes only its symbol, so the item that paused the
        // meeting is the one that offers to resume it.
        QCOMPARE(s.item("pauseButton")->property("symbol").toString(), QStringLiteral("play.fill"));
        QCOMPARE(s.item("status")->property("text").toString(), QStringLiteral("일시정지"));
        s.h->root()->setProperty("hover", false);
        // Waits for the buttons to leave, even though the meeting is paused, before hovering
        // again. Without this the next wait could be met by a stop button left over from the first
        // hover.
        QVERIFY(waitUntil([&] { return !s.item("pauseButton")->isVisible(); }));
        s.h->root()->setProperty("hover", true);
        QVERIFY(waitUntil([&] { return s.item("stopButton")->isVisible(); }));
        s.click(s.item("stopButton"));
        QVERIFY(s.f.model->state().isIdle());
    }

    void sendShowsForAnyTextAndBlankAsksNothing() {
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        s.island.beginAsking();
        drainEvents();
        auto* input = s.item("askInput");
        QVERIFY(input->hasActiveFocus());
        QVERIFY(s.item("placeholder")->isVisible());
        QVERIFY(s.item("escHint")->isVisible());
        QVERIFY(!s.item("sendButton")->isVisible());
        s.type(QStringLiteral("   "));
        drainEvents();
        // The query holds the three spaces just as typed. The send button and the placeholder go
        // by whether there is text at all; whether it is blank matters only when it is sent.
        QCOMPARE(s.f.model->query(), QStringLiteral("   "));
        QVERIFY(s.item("sendButton")->isVisible());
        QVERIFY(!s.item("placeholder")->isVisible());
        // Both ways of sending are tried on the blank text, the button and then Return, and the
        // count of blocks below must still be 0 after the two.
        s.click(s.item("sendButton"));
        QTest::keyClick(s.h->window(), Qt::Key_Return);
        drainEvents();
        QCOMPARE(s.f.model->blocks().size(), 0);
        // Erased, the placeholder returns; typed and sent, the question is asked.
        s.f.model->setQuery(QString());
        drainEvents();
        QVERIFY(s.item("placeholder")->isVisible());
        s.type(QStringLiteral("배포"));
        QTest::keyClick(s.h->window(), Qt::Key_Return);
        drainEvents();
        QCOMPARE(s.f.model->blocks().size(), 1);
        QCOMPARE(s.f.model->blocks()[0].question, QStringLiteral("배포"));
        // Sending does not close the field: the island is still asking once the question has
        // become a block.
        QVERIFY(s.f.model->asking());
        s.f.model->stop();
    }

    // The field opens again holding the question last asked (the model keeps it), selected:
    // what is typed replaces it, and → keeps it to go on with. Asked from the field or by
    // the guide's example, closed with × or the hot key (both close), opened by the hot key.
    void theFieldOpensWithTheLastQuestionSelected_data() {
        // fromGuide selects how the first question is asked, keep presses the right arrow before
        // typing, typed is what is then entered, and sent is the whole question expected from it.
        QTest::addColumn<bool>("fromGuide");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("typed over") << false << false << QStringLiteral("배포는?") << QStringLiteral("배포는?");
        QTest::newRow("the guide's, typed over") << true << false << QStringLiteral("배포는?") << QStringLiteral("배포는?");
        // Here typed begins with the space that joins it to the question kept: "테스트는 어떻게 돌려요?" and
        // " 배포는?" make "테스트는 어떻게 돌려요? 배포는?". In the rows above the selection is replaced, so sent
        // equals typed.
        QTest::newRow("kept with the right arrow")
            << false << true << QStringLiteral(" 배포는?") << QStringLiteral("테스트는 어떻게 돌려요? 배포는?");
    }
    void theFieldOpensWithTheLastQuestionSelected() {
        QFETCH(bool, fromGuide);
        QFETCH(bool, keep);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        s.island.beginAsking();
        drainEvents();
        const QString first = QStringLiteral("테스트는 어떻게 돌려요?");
        if (fromGuide) {
            // The question is set on the model and asked from there with no key pressed, so the
            // open field has to pick it up from the query.
            s.f.model->setQuery(first);
            s.f.model->ask(true);
        } else {
            s.type(first);
            QTest::keyClick(s.h->window(), Qt::Key_Return);
        }
        // Waits for the finished answer as well as the block, so that the field closes on a
        // question fully dealt with.
        QVERIFY(waitUntil([&] { return s.f.model->blocks().size() == 1 && s.f.model->blocks().first().answerDone; }));
        s.island.close();
        drainEvents();
        // The field that left is gone, not only hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Objects handed to deleteLater are not removed by ordinary event processing at this loop
        // level, so the deferred deletes are sent by hand above. Otherwise the old field could
        // still be found here, and the one checked below might not be a new one.
        QVERIFY(!s.item("askInput"));
        QCOMPARE(s.f.model->query(), first);

        s.island.beginAsking();
        drainEvents();
        // Looked up afresh, since the field used for the first question has been destroyed.
        auto* input = s.item("askInput");
        QVERIFY(input);
        QVERIFY(input->hasActiveFocus());
        QCOMPARE(input->property("text").toString(), first);
        QCOMPARE(input->property("selectedText").toString(), first);
        // In a text field the right arrow drops a selection and leaves the cursor at its end, so
        // typing then appends; without it the first character replaces the whole selection.
        if (keep)
            QTest::keyClick(s.h->window(), Qt::Key_Right);
        s.type(typed);
        QCOMPARE(s.f.model->query(), sent);
        QTest::keyClick(s.h->window(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return s.f.model->blocks().size() == 2; }));
        QCOMPARE(s.f.model->blocks().first().question, sent);
        s.f.model->stop();
    }

    // Right after a question is asked the field holds it selected, however it came there:
    // what is typed next starts a new question, and → keeps the asked one to go on with.
    // Asked by typing it and sending it (Return or the button), or put in the field and
    // asked at once as the guide's examples and `--ask` do (over a field left empty or
    // holding what the user was writing).
    void anAskedQuestionStaysSelected_data() {
        // road names the way the question is asked, before is a draft typed but not sent
        // beforehand, and keep presses the right arrow before the next typing.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("keep");
        // Five roads, each with and without the right arrow, give ten rows. The suffix keeps their
        // names distinct.
        for (const bool keep : {false, true}) {
            const QByteArray then = keep ? ", kept with the right arrow" : ", typed over";
            QTest::newRow("typed, Return" + then) << "return" << QString() << keep;
            QTest::newRow("typed, the send button" + then) << "button" << QString() << keep;
            QTest::newRow("put in and asked, the field closed" + then) << "put" << QString() << keep;
            QTest::newRow("put in and asked over a draft" + then) << "put" << QStringLiteral("초안") << keep;
            QTest::newRow("the guide's, from the practice folder" + then) << "sample" << QString() << keep;
        }
    }
    void anAskedQuestionStaysSelected() {
        QFETCH(QString, road);
        QFETCH(QString, before);
        QFETCH(bool, keep);
        Stage s(pill);
        QVERIFY(s.load());
        s.f.startMeeting();
        // With no draft the field is still closed at this point, and the road taken below opens it
        // itself.
        if (!before.isEmpty()) {
            s.island.beginAsking();
            drainEvents();
            s.type(before);
        }
        const QString first = QStringLiteral("테스트는 어떻게 돌려요?");
        if (road == "return" || road == "button") {
            s.island.beginAsking();
            drainEvents();
            s.type(first);
            if (road == "return")
                QTest::keyClick(s.h->window(), Qt::Key_Return);
            else
                s.click(s.item("sendButton"));
        } else {
            // As the guide and the launch flag put a question on the island.
            s.f.model->beginAsking();
            // The query is set on the sample road too: lookUp() is handed its text directly, and
            // the field shows what the query holds.
            s.f.model->setQuery(first);
            if (road == "sample")
                s.f.model->lookUp(first, MeetingBlock::Origin::typed(), true);
            else
                s.f.model->ask(true);
        }
        drainEvents();
        // The answer is not waited for, so the selection checked below has to be there as soon as
        // the question is asked.
        QCOMPARE(s.f.model->blocks().size(), 1);
        auto* input = s.item("askInput");
        QVERIFY(input && input->hasActiveFocus());
        QCOMPARE(input->property("text").toString(), first);
        // The message quotes what was selected, which tells an empty selection from a partial one
        // or a leftover draft.
        QVERIFY2(input->property("selectedText").toString() == first,
                 qPrintable("the asked question is not selected; selected: \"" +
                            input->property("selectedText").toString() + "\""));
        if (keep)
            QTest::keyClick(s.h->window(), Qt::Key_Right);
        s.type(QStringLiteral("둘"));
        // Kept, the question grows to "테스트는 어떻게 돌려요?둘", with no space since none is typed; typed
        // over, only "둘" is left.
        const QString second = keep ? first + QStringLiteral("둘") : QStringLiteral("둘");
        QCOMPARE(s.f.model->query(), second);
        QTest::keyClick(s.h->window(), Qt::Key_Return);
        drainEvents();
        QCOMPARE(s.f.model->blocks().size(), 2);
        QCOMPARE(s.f.model->blocks().first().question, second);
        // This is the item found before the second question, so the field has stayed in place
        // throughout, and the second question is selected in its turn.
        QCOMPARE(input->property("selectedText").toString(), second);
        s.f.model->stop();
    }

    void historyRowsShowABlock() {
        Stage s(QStringLiteral("History { island: root.island }"));
        QVERIFY(s.load());
        s.f.startMeeting();
        s.lookUp(QStringLiteral("하나"));
        s.lookUp(QStringLiteral("둘"));
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        QCOMPARE(s.item("historyHeader")->property("text").toString(), QStringLiteral("이번 회의 · 질문 2개"));
        auto* list = s.item("historyList");
        // The height follows the rows but stops at 340, beyond which the list scrolls.
        QVERIFY(list->height() > 0 && list->height() <= 340);
        QQuickItem* first = nullptr;
        QVERIFY(waitUntil([&] {
            // The newest question is row 0, so row 1 of two is "하나", whose block is "m1".
            // itemAtIndex gives null until the list has created the row, hence the wait around it.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 1));
            return first != nullptr;
        }));
        s.click(first);
        QCOMPARE(s.f.model->shown(), MeetingShown::answerOf(QStringLiteral("m1")));
        // Clicking a row replaced the history with that answer, so it is opened again before its
        // main window button is tried.
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        s.click(s.item("openMainFromHistory"));
        QCOMPARE(s.f.model->shown(), MeetingShown::nothing());
        // The button belongs to no particular block, so the main window is asked for without an
        // id, unlike a tap on a block.
        QCOMPARE(s.opened, (QList<std::optional<QString>>{std::nullopt}));
        s.f.model->stop();
    }

    // The history open while the meeting's questions go (a new meeting starts): the rows
    // leave without reading past the end of the list, the header and list follow.
    void historyRowsLeaveWithTheirQuestions() {
        Stage s(QStringLiteral("History { island: root.island }"));
        QVERIFY(s.load());
        s.f.startMeeting();
        s.lookUp(QStringLiteral("하나"));
        s.lookUp(QStringLiteral("둘"));
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        auto* list = s.item("historyList");
        // Both rows must exist before the questions go, or there would be nothing to remove and
        // the test would prove little.
        QVERIFY(waitUntil([&] { return list->property("count").toInt() == 2; }));
        s.f.model->stop();
        drainEvents();
        s.f.startMeeting();
        drainEvents();
        QVERIFY(waitUntil([&] { return list->property("count").toInt() == 0; }));
        QCOMPARE(s.item("historyHeader")->property("text").toString(), QStringLiteral("이번 회의 · 질문 0개"));
        // A question asked after the list was emptied must add a row again, so the list has not
        // lost touch with the blocks.
        s.lookUp(QStringLiteral("셋"));
        QVERIFY(waitUntil([&] { return list->property("count").toInt() == 1; }));
        s.f.model->stop();
    }

    // Eight questions: the list shows as many rows as fit in its 340 and fades out at its
    // lower edge, where more follow; scrolled to its end it fades out at its upper edge.
    void historyShowsThatMoreRowsFollow() {
        // The window is taller than the default, leaving the list room to reach its full 340.
        Stage s(QStringLiteral("History { island: root.island }"), QSize(900, 600));
        QVERIFY(s.load());
        s.f.startMeeting();
        for (int i = 1; i <= 8; ++i)
            s.lookUp(QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        s.h->settle();
        QCOMPARE(s.item("historyHeader")->property("text").toString(), QStringLiteral("이번 회의 · 질문 8개"));
        auto* list = s.item("historyList");
        QCOMPARE(list->height(), 340.0);
        // The rows need more height than the list has; without that the fades would have no reason
        // to show.
        QVERIFY(list->property("contentHeight").toDouble() > 340);
        QQuickItem* below = s.item("historyMoreBelow");
        QQuickItem* above = s.item("historyMoreAbove");
        QVERIFY(below && above);
        QVERIFY(below->isVisible());
        QVERIFY(!above->isVisible());
        // Over the list's lower edge.
        const QRectF fade = below->mapRectToItem(list, QRectF(0, 0, below->width(), below->height()));
        // The band is mapped into the list's own coordinates: its lower end must meet the list's
        // at 340, and it must span the full width.
        QCOMPARE(fade.bottom(), list->height());
        QCOMPARE(fade.width(), list->width());
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        s.h->settle();
        // The lower fade may take a moment to leave after the jump to the end, so its going is
        // waited for before the upper one is checked.
        QVERIFY(waitUntil([&] { return !below->isVisible(); }));
        QVERIFY(above->isVisible());
        s.f.model->stop();
    }

    // Thirty questions, the list scrolled part-way down by the wheel, a notch at a time:
    // at every stop the rows fade out at both edges, more of them lying past each, each band
    // as tall as a row at least, so that the row an edge cuts fades out whichever part of it
    // shows (a shorter band fell on a row's blank foot and showed nothing), a hairline on
    // the edge.
    void historyPartWayDownFadesAtBothEdges() {
        Stage s(QStringLiteral("History { island: root.island }"), QSize(900, 600));
        QVERIFY(s.load());
        s.f.startMeeting();
        for (int i = 1; i <= 30; ++i)
            s.lookUp(QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        s.h->settle();
        auto* list = s.item("historyList");
        QQuickItem* below = s.item("historyMoreBelow");
        QQuickItem* above = s.item("historyMoreAbove");
        // Wheel events go to the window at this point. Scrolling moves the rows and not the list,
        // so one position serves for every notch.
        const QPoint middle = s.h->centreOf(list);
        QQuickItem* firstRow = list->property("contentItem").value<QQuickItem*>()->childItems().value(0);
        QVERIFY(firstRow && firstRow->height() > 0);
        // The distance from the top of one row to the top of the next. Were rows 50 high with a
        // spacing of 6, a band would have to be at least 56 high to cover a whole row wherever the
        // edge cuts it.
        const double row = firstRow->height() + list->property("spacing").toDouble();
        for (QQuickItem* fade : {above, below}) {
            QVERIFY2(fade->height() >= row, qPrintable(QStringLiteral("%1 high over rows %2 apart").arg(fade->height()).arg(row)));
            QVERIFY(fade->findChild<QQuickItem*>(QStringLiteral("edgeLine")));
        }
        // One wheel notch is 120 in Qt's angle units, and a negative value scrolls down. Six
        // notches must stay short of the end of the thirty rows, or the lower fade would rightly
        // be hidden; keep that in mind when changing either number.
        for (int notch = 1; notch <= 6; ++notch) {
            QWheelEvent wheel(middle, s.h->window()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(s.h->window(), &wheel);
            s.h->settle();
            // Settling first gives the scroll a chance to begin, so that "moving" is not read as
            // false too early; settling again afterwards lets the fades catch up with the final
            // position.
            QVERIFY(waitUntil([&] { return !list->property("moving").toBool(); }));
            s.h->settle();
            // originY is reported beside contentY because a ListView may shift its origin as it
            // works out row heights; the distance from the top is contentY minus originY.
            const QString at = QStringLiteral("notch %1: contentY %2, originY %3")
                                   .arg(notch)
                                   .arg(list->property("contentY").toDouble())
                                   .arg(list->property("originY").toDouble());
            QVERIFY2(above->isVisible(), qPrintable(at));
            QVERIFY2(below->isVisible(), qPrintable(at));
        }
        s.f.model->stop();
    }

    // As many rows as fit: no fade.
    void shortHistoryDoesNotFade() {
        Stage s(QStringLiteral("History { island: root.island }"));
        QVERIFY(s.load());
        s.f.startMeeting();
        s.lookUp(QStringLiteral("하나"));
        s.lookUp(QStringLiteral("둘"));
        s.island.toggle(QStringLiteral("history"));
        drainEvents();
        s.h->settle();
        // Strictly below 340, so the height comes from the two rows and not from the limit.
        QVERIFY(s.item("historyList")->height() < 340);
        QVERIFY(!s.item("historyMoreBelow")->isVisible());
        QVERIFY(!s.item("historyMoreAbove")->isVisible());
        s.f.model->stop();
    }

    // With no questions the header stays and counts 0, while the list takes up no room at all.
    void emptyHistoryHasNoListHeight() {
        Stage s(QStringLiteral("History { island: root.island }"));
        QVERIFY(s.load());
        s.f.startMeeting();
        drainEvents();
        QCOMPARE(s.item("historyHeader")->property("text").toString(), QStringLiteral("이번 회의 · 질문 0개"));
        QCOMPARE(s.item("historyList")->height(), 0.0);
        s.f.model->stop();
    }

    void chooserStartsAsksAndOpensTheMainWindow() {
        Stage s(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(s.load());
        QVERIFY(!s.item("failureBox")->isVisible());
        s.island.tap();
        s.click(s.item("inPersonTile"));
        s.click(s.item("remoteTile"));
        // Since onStart only records the mode, no meeting starts after the first tile, and the
        // second can be clicked in the same chooser.
        QCOMPARE(s.started, (QList<MeetingMode>{MeetingMode::inPerson, MeetingMode::remote}));
        QString shownWhenOpened;
        // Replaces the Stage's callback to note what the island shows at the very moment the main
        // window is asked for. A check after the click could not tell whether the chooser closed
        // before the window opened or only after it.
        s.island.onOpenMain = [&](std::optional<QString> id) {
            s.opened.append(id);
            shownWhenOpened = s.f.model->shown().kindName();
        };
        s.click(s.item("openMain"));
        QCOMPARE(s.opened, (QList<std::optional<QString>>{std::nullopt}));
        QCOMPARE(shownWhenOpened, QStringLiteral("nothing"));
        // Opening the main window closed the chooser, so it is brought back before the next
        // button.
        s.island.tap();
        s.click(s.item("askDirectly"));
        QVERIFY(s.f.model->asking());
        QCOMPARE(s.f.model->shown(), MeetingShown::nothing());
    }

    // The chooser's buttons name their global key only while the desktop lets Velmo have it.
    void chooserHintsLeaveWithARefusedChord() {
        struct Reset {
            // Done in a destructor so that it also runs when a failed check returns early. It is
            // declared before the Stage and therefore destroyed after it, when the view has
            // already gone.
            ~Reset() { KeyText::resetWorks(); }
        } reset;
        Stage s(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(s.load());
        s.island.tap();
        // Gives the text of a visible hint, an empty string for a hidden one, and "none" when the
        // button has no hint item. Keeping the last two apart stops a renamed item from passing as
        // a hint that was hidden.
        auto hint = [&](const char* button) -> QString {
            for (QQuickItem* t : s.item(button)->findChildren<QQuickItem*>(QStringLiteral("hint")))
                return t->isVisible() ? t->property("text").toString() : QString();
            return QStringLiteral("none");
        };
        QCOMPARE(hint("askDirectly"), QStringLiteral("Ctrl+Alt+Super+A"));
        QCOMPARE(hint("openMain"), QStringLiteral("Ctrl+Alt+Super+T"));
        KeyText::setWorks(u'A', false);
        QTRY_COMPARE(hint("askDirectly"), QString());
        // Only the chord for A was refused, so the hint for T has to stay: each button follows its
        // own key.
        QCOMPARE(hint("openMain"), QStringLiteral("Ctrl+Alt+Super+T"));
        KeyText::setWorks(u'T', false);
        QTRY_COMPARE(hint("openMain"), QString());
    }

    // With a tray the tray menu quits; without one the chooser offers "Velmo 종료".
    void chooserOffersQuittingOnlyWithoutATray() {
        Stage s(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(s.load());
        int quits = 0;
        s.island.onQuit = [&] { ++quits; };
        s.island.tap();
        QQuickItem* quit = s.item("quitVelmo");
        QVERIFY(quit);
        // The button is part of the chooser even with a tray, only hidden, so the same pointer can
        // be used once the tray is taken away.
        QVERIFY(!quit->isVisible());
        s.island.setHasTray(false);
        // Checked without waiting, so the button must appear as soon as the island is told there
        // is no tray.
        QVERIFY(quit->isVisible());
        QCOMPARE(quit->property("text").toString(), QStringLiteral("Velmo 종료"));
        s.click(quit);
        QCOMPARE(quits, 1);
    }

    // This build can tell nobody of a source still to come: the chooser teases none.
    void chooserPromisesNoSourceToCome() {
        Stage s(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(s.load());
        s.island.tap();
        drainEvents();
        QStringList shown;
        // Collects the text of every visible item below the root, whatever its name, so wording
        // added anywhere in the chooser is covered too.
        for (QQuickItem* item : ViewHarness::treeBelow(s.h->root()))
            if (item->isVisible() && !item->property("text").toString().isEmpty())
                shown << item->property("text").toString();
        // Proves that the walk does find the chooser's texts; with an empty list the loop below
        // would pass without checking anything.
        QVERIFY(shown.contains(QStringLiteral("직접 묻기")));
        for (const QString& text : shown)
            QVERIFY2(!text.contains(QStringLiteral("슬랙")) && !text.contains(QStringLiteral("준비 중")), qPrintable(text));
    }

    void chooserExplainsAFailedStart() {
        Stage s(QStringLiteral("Chooser { island: root.island }"), QSize(600, 500));
        QVERIFY(s.load());
        // The height of the tile's grandparent, read before anything fails, to compare with once
        // the message has been added.
        const qreal idleHeight = s.h->find<QQuickItem>("inPersonTile")->parentItem()->parentItem()->implicitHeight();
        const QString message = QStringLiteral("검색 엔진을 시작하지 못했어요. ").repeated(6);
        s.f.engine.fail(message);
        // The engine is set to fail on a retry too, with the same message, so trying again does
        // not lift the failure the test waits for.
        s.f.engine.failAgainOnRetry = EngineLink::State::failed(message);
        s.f.model->start(MeetingMode::inPerson, std::make_shared<ScriptedSource>(), false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return s.f.model->state().isFailed(); }));
        drainEvents();
        QVERIFY(s.item("failureBox")->isVisible());
        auto* text = s.item("failureText");
        QCOMPARE(text->property("text").toString(), message);
        // It wraps inside the 520-wide panel, once laid out.
        QVERIFY(waitUntil([&] { return text->property("lineCount").toInt() > 1; }));
        // The box must fit in 520 less 36, that is 484, so a long message has to grow downwards,
        // which the comparison with idleHeight confirms.
        QVERIFY(s.item("failureBox")->width() <= 520 - 36);
        QVERIFY(s.h->find<QQuickItem>("inPersonTile")->parentItem()->parentItem()->implicitHeight() > idleHeight);
    }

    void roundButtonsAndIcons() {
        Stage s(QStringLiteral("Row { property bool shown: true\n"
                               "    OpenMainButton { objectName: \"open\"; width: 38; height: 38; shown: parent.shown }\n"
                               "    CloseIslandButton { objectName: \"close\"; width: 38; height: 38 }\n"
                               "    PillIcon { objectName: \"icon\"; symbol: \"stop.fill\"; help: \"h\" } }"));
        QVERIFY(s.load());
        auto* open = s.item("open");
        QCOMPARE(open->property("help").toString(), QStringLiteral("메인 창 열기 Ctrl+Alt+Super+T"));
        QCOMPARE(s.item("close")->property("help").toString(), QStringLiteral("화면 위 Velmo 닫기"));
        QCOMPARE(open->opacity(), 1.0);
        // The button's `shown` is bound to the Row's property, so changing the Row hides it. It
        // must also be disabled, because an item with opacity 0 would otherwise still take clicks.
        open->parentItem()->setProperty("shown", false);
        QCOMPARE(open->opacity(), 0.0);
        QVERIFY(!open->isEnabled());
        auto* icon = s.item("icon");
        QVERIFY(!icon->property("hovered").toBool());
        // The icon follows the real pointer, so the mouse is moved here, unlike the pill tests
        // that set a property.
        QTest::mouseMove(s.h->window(), s.h->centreOf(icon));
        QVERIFY(waitUntil([&] { return icon->property("hovered").toBool(); }));
    }

    // The open-main button's tooltip names its chord only while the desktop gave it.
    void openMainHelpLeavesARefusedChord() {
        struct Reset {
            ~Reset() { KeyText::resetWorks(); }
        } reset;
        Stage s(QStringLiteral("Row { OpenMainButton { objectName: \"open\"; width: 38; height: 38; shown: true } }"));
        QVERIFY(s.load());
        QCOMPARE(s.item("open")->property("help").toString(), QStringLiteral("메인 창 열기 Ctrl+Alt+Super+T"));
        KeyText::setWorks(u'T', false);
        // Only the chord is dropped from the tooltip; the name of the action stays.
        QTRY_COMPARE(s.item("open")->property("help").toString(), QStringLiteral("메인 창 열기"));
    }

    void trailHoverPeeksAndClickShows() {
        Stage s(QStringLiteral("Trail { island: root.island }"));
        QVERIFY(s.load());
        s.f.startMeeting();
        s.lookUp(QStringLiteral("하나"));
        s.lookUp(QStringLiteral("둘"));
        s.lookUp(QStringLiteral("셋"));
        // The answer to the last question is the one showing, so the peek and the click on "하나"
        // below both have to move away from it.
        QCOMPARE(s.f.model->shown(), MeetingShown::answerOf(QStringLiteral("m3")));
        // Tabs are the repeater's items: found through the visual tree.
        std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* in, const QString& question) {
            for (QQuickItem* i : in->childItems()) {
                // QML adds a generated suffix to the class name of a type, so only its beginning
                // is compared. The search goes depth first and returns the first tab whose text is
                // the question.
                if (QString::fromLatin1(i->metaObject()->className()).startsWith(u"TrailTab") &&
                    i->property("text").toString() == question)
                    return i;
                if (QQuickItem* deeper = find(i, question))
                    return deeper;
            }
            // The cast gives every return in the lambda the same type; a bare nullptr would not
            // match the QQuickItem pointers returned above.
            return static_cast<QQuickItem*>(nullptr);
        };
        // Searches again on every call, so no test step holds on to a tab that the repeater may
        // since have replaced.
        const auto tab = [&](const QString& question) { return find(s.h->root(), question); };
        QVERIFY(waitUntil([&] { return tab(QStringLiteral("하나")) != nullptr; }));
        QTest::mouseMove(s.h->window(), s.h->centreOf(tab(QStringLiteral("하나"))));
        QVERIFY(waitUntil([&] { return s.f.model->peeking() == std::optional<QString>(QStringLiteral("m1")); }));
        auto* highlight = s.item("trailHighlight");
        QVERIFY(waitUntil([&] {
            QQuickItem* t = tab(QStringLiteral("하나"));
            // The highlight rests 4 to the right of the tab's left edge and may still be moving
            // there, so it is waited for to within half a pixel: for a tab at 60 the target is 64,
            // and 63.6 is near enough.
            return qAbs(highlight->x() - (t->x() + 4)) < 0.5;
        }));
        s.click(tab(QStringLiteral("하나")));
        QCOMPARE(s.f.model->shown(), MeetingShown::answerOf(QStringLiteral("m1")));
        // A click turns the peek into the answer shown, so no peek may be left even though the
        // pointer is still over the tab.
        QCOMPARE(s.f.model->peeking(), std::nullopt);
        s.f.model->stop();
    }
};

VELMO_TEST_CLASS(IslandViewsTest)
#include "IslandViewsTest.moc"
