/*
 * Checks the tray menu through the list of actions that items() returns: the order and labels, the
 * callbacks, the shortcuts and what apply() changes. The tests address rows by position, and a
 * hidden row keeps its place in the list, so adding or moving an item shifts the indices used here
 * as well as the expected titles. State reaches the menu either from a StatusMenuState filled by
 * hand or from a snapshot that StatusMenu::compute turns into one.
 */
#include <QAction>
#include <QKeySequence>
#include <QTest>

#include "app/StatusItem.h"
#include "support/TestMain.h"

using namespace velmo;

class StatusItemTest : public QObject {
    Q_OBJECT
private slots:
    void menuHasItsItemsInOrderAndForwardsActions() {
        // Declared before the item because the callbacks hold a reference to it, so the list
        // outlives the item that may call them.
        QStringList calls;
        StatusItem::Actions a;
        a.startMeeting = [&](const QString& m) { calls << "start " + m; };
        a.stopMeeting = [&] { calls << "stop"; };
        a.sync = [&] { calls << "sync"; };
        StatusItem item(a);
        QStringList titles;
        for (QAction* action : item.items())
            titles << (action->isSeparator() ? QString("--") : action->text());
        // The empty strings at 2, 10 and 12 are rows whose text arrives with a state; separators
        // are written as -- so that the two cannot be confused.
        QCOMPARE(titles, (QStringList{"대면 회의 시작", "원격 회의 시작", "", "회의 끝내기\tCtrl+Alt+Super+M",
                                      "직접 묻기\tCtrl+Alt+Super+A", "--", "메인 창 열기\tCtrl+Alt+Super+T",
                                      "화면 위 Velmo 보이기", "설정…\tCtrl+,", "--", "", "지금 동기화", "", "--",
                                      "Velmo 종료\tCtrl+Q"}));
        // Before the first refresh the start blocker, the status line and the update item
        // are hidden.
        QVERIFY(!item.items().at(2)->isVisible());
        QVERIFY(!item.items().at(10)->isVisible());
        QVERIFY(!item.items().at(12)->isVisible());
        QVERIFY(!item.items().at(10)->isEnabled());
        // Position 1 is the remote start, position 3 the stop. Comparing the whole list also shows
        // that neither trigger ran another callback.
        item.items().at(1)->trigger();
        item.items().at(3)->trigger();
        QCOMPARE(calls, (QStringList{"start remote", "stop"}));
    }

    // The chords are the items' real shortcuts, not only text in their labels.
    void chordsAreRealShortcuts() {
        StatusItem item({});
        const auto items = item.items();
        // Qt::META is the key the label calls Super.
        QCOMPARE(items.at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_M));
        QCOMPARE(items.at(4)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_A));
        QCOMPARE(items.at(6)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_T));
        QCOMPARE(items.at(8)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(items.at(14)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(items.at(0)->shortcut().isEmpty());
    }

    void applyShowsTheComputedState() {
        StatusItem item({});
        // Filled by hand rather than by StatusMenu::compute, so a failure here points at apply().
        StatusMenuState s;
        s.startItemsVisible = false;
        s.stopVisible = true;
        s.islandChecked = false;
        s.statusLine = "검색 엔진 준비 중…";
        s.syncTitle = "동기화 중 · 42%";
        s.syncEnabled = false;
        s.updateVisible = true;
        s.updateTitle = "새 버전 받기 (1.2.0)";
        s.updateEnabled = true;
        item.apply(s);
        const auto items = item.items();
        QVERIFY(!items.at(0)->isVisible());
        QVERIFY(!items.at(1)->isVisible());
        // The state sets no blocker, so this row stays hidden together with the starts.
        QVERIFY(!items.at(2)->isVisible());
        QVERIFY(items.at(3)->isVisible());
        QVERIFY(!items.at(7)->isChecked());
        QCOMPARE(items.at(10)->text(), s.statusLine);
        QVERIFY(items.at(10)->isVisible());
        QCOMPARE(items.at(11)->text(), s.syncTitle);
        QVERIFY(!items.at(11)->isEnabled());
        QCOMPARE(items.at(12)->text(), s.updateTitle);
        QVERIFY(items.at(12)->isVisible() && items.at(12)->isEnabled());
    }

    // A data folder that cannot be written: the reason stands right under the start items
    // it turns off, not six rows below them.
    void startBlockerStandsUnderTheStartItems() {
        StatusItem item({});
        StatusMenuSnapshot snap;
        snap.engine = StatusMenuSnapshot::Engine::ready;
        snap.startBlocker = "데이터 폴더에 쓸 수 없어 새 회의를 시작할 수 없어요";
        item.apply(StatusMenu::compute(snap));
        QStringList shown;
        for (QAction* action : item.items())
            if (action->isVisible())
                shown << (action->isSeparator() ? QString("--") : action->text().section('\t', 0, 0));
        // No meeting runs, so the stop item at position 3 is hidden and the ask item comes fourth.
        // Its label was cut at the tab, which leaves the title without the chord.
        QCOMPARE(shown.mid(0, 4), (QStringList{"대면 회의 시작", "원격 회의 시작", snap.startBlocker, "직접 묻기"}));
        QVERIFY(!item.items().at(0)->isEnabled());
        QVERIFY(!item.items().at(2)->isEnabled());
    }
};

VELMO_TEST_CLASS(StatusItemTest)
#include "StatusItemTest.moc"
