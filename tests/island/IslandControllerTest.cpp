// The island controller on the offscreen platform: sizing on the virtual clock, the saved
// place, Escape, outside presses and losing focus.
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>
#include <QJsonArray>
#include <QTest>

#include "island/IslandController.h"
#include "island/IslandModel.h"
#include "platform/ActiveWindowWatcher.h"
#include "platform/GlobalClickWatcher.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

struct Island {
    MeetingFixture f;
    int hides = 0;
    IslandController c{f.model.get(), &f.clock, [](MeetingMode) {}, [](std::optional<QString>) {}, [this] { ++hides; }};
    Island() {
        UserDefaults::standard().remove(Preferences::islandAnchor);
        f.clock.advance(1000);  // the view's own first size settles
    }
    ~Island() { UserDefaults::standard().remove(Preferences::islandAnchor); }
    // Asks the panel for a frame and waits until one is drawn (false if none comes).
    bool drawsAFrame() {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(c.panel(), &QQuickWindow::frameSwapped, c.panel(), [&frames] { ++frames; });
        c.panel()->update();
        const bool drawn = waitUntil([&] { return frames > 0; });
        QObject::disconnect(counting);
        return drawn;
    }
    // The item named `name` in the panel, once shown (null before).
    QQuickItem* shown(const char* name) const {
        QList<QQuickItem*> items{c.panel()->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* at = items.takeFirst();
            if (at->objectName() == QLatin1String(name) && at->isVisible() && at->opacity() == 1.0)
                return at;
            items += at->childItems();
        }
        return nullptr;
    }
};

}  // namespace

class IslandControllerTest : public QObject {
    Q_OBJECT
private slots:
    void loadsTheView() {
        Island i;
        QVERIFY(i.c.view());
        QCOMPARE(i.c.panel()->title(), QStringLiteral("Velmo"));
        QVERIFY(i.c.panel()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!i.c.panel()->isVisible());
        // The view's own size reached the panel.
        QCOMPARE(i.c.size(), i.c.target());
        QCOMPARE(i.c.target(), QSize(int(std::ceil(i.c.view()->implicitWidth())), int(std::ceil(i.c.view()->implicitHeight()))));
    }

    void requestsWholePixels() {
        Island i;
        const int g = i.c.generation();
        i.c.fit(QSizeF(310.2, 60.4));
        QCOMPARE(i.c.target(), QSize(311, 61));
        QCOMPARE(i.c.generation(), g + 1);
        const int pending = i.f.clock.pendingTimers();
        i.c.fit(QSizeF(310.9, 60.01));  // the same request: nothing scheduled
        QCOMPARE(i.c.generation(), g + 1);
        QCOMPARE(i.f.clock.pendingTimers(), pending);
    }

    void sizing_data() {
        QTest::addColumn<QList<QSize>>("requests");  // each followed by the wait below it
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<QList<QSize>>("sizes");     // the panel's size after each wait
        QTest::newRow("grows on the next turn") << QList<QSize>{{600, 200}} << QList<int>{0} << QList<QSize>{{600, 200}};
        QTest::newRow("shrinks 0.25 s later") << QList<QSize>{{600, 200}, {500, 150}} << QList<int>{0, 249}
                                              << QList<QSize>{{600, 200}, {600, 200}};
        QTest::newRow("shrunk after 0.25 s") << QList<QSize>{{600, 200}, {500, 150}} << QList<int>{0, 250}
                                             << QList<QSize>{{600, 200}, {500, 150}};
        QTest::newRow("back to large within 0.25 s: no flicker")
            << QList<QSize>{{600, 200}, {500, 150}, {600, 200}} << QList<int>{0, 100, 1000}
            << QList<QSize>{{600, 200}, {600, 200}, {600, 200}};
        QTest::newRow("wider but shorter: both larger first, exact later")
            << QList<QSize>{{600, 200}, {700, 160}, {700, 160}} << QList<int>{0, 0, 250}
            << QList<QSize>{{600, 200}, {700, 200}, {700, 160}};
    }
    void sizing() {
        QFETCH(QList<QSize>, requests);
        QFETCH(QList<int>, waits);
        QFETCH(QList<QSize>, sizes);
        Island i;
        for (int k = 0; k < requests.size(); ++k) {
            i.c.fit(QSizeF(requests[k]));
            i.f.clock.advance(waits[k]);
            QCOMPARE(i.c.size(), sizes[k]);
        }
    }

    // While the window waits to narrow, the narrower view stays centred in it (the pill
    // keeps its place on the screen); once the window has narrowed, the view fills it.
    void aNarrowerViewStaysCentredUntilTheWindowNarrows() {
        Island i;
        i.c.fit(QSizeF(600, 200));
        i.f.clock.advance(0);
        QCOMPARE(i.c.view()->x(), 0.0);
        i.c.fit(QSizeF(400, 150));
        QCOMPARE(i.c.view()->x(), 100.0);
        i.f.clock.advance(249);
        QCOMPARE(i.c.view()->x(), 100.0);
        i.f.clock.advance(1);
        QCOMPARE(i.c.size(), QSize(400, 150));
        QCOMPARE(i.c.view()->x(), 0.0);
    }

    // A size asked for just before the panel shows is the one it shows at.
    void showsAtTheSizeAskedForLast() {
        Island i;
        i.c.fit(QSizeF(600, 200));
        i.c.show();
        QCOMPARE(i.c.panel()->size(), QSize(600, 200));
        i.c.hide();
    }

    void hiddenPanelTakesItsSizeAtOnce() {
        Island i;
        i.c.fit(QSizeF(600, 200));
        i.f.clock.advance(0);
        QCOMPARE(i.c.panel()->size(), QSize(600, 200));
        QVERIFY(!i.c.gliding());
    }

    void moveSavesTheAnchor() {
        Island i;
        i.c.fit(QSizeF(200, 60));
        i.f.clock.advance(1000);
        i.c.moveToTopCenter(QPointF(300, 200));
        QCOMPARE(UserDefaults::standard().stringValue(Preferences::islandAnchor), std::optional<QString>("{300, 200}"));
        QCOMPARE(i.c.panel()->position(), QPoint(200, 200));
        i.c.resetPosition();
        QVERIFY(!UserDefaults::standard().stringValue(Preferences::islandAnchor));
    }

    // A press on the pill drags from where the pill is drawn: from its first frame on, and
    // while the window is wider than the view (a shrink the window manager has not carried
    // out yet).
    void aDragStartsOnThePillWhileTheWindowIsWiderThanItsView() {
        Island i;
        i.c.show();
        QVERIFY(QTest::qWaitForWindowExposed(i.c.panel()));
        i.f.clock.advance(1000);
        QQuickItem* pill = i.c.view()->findChild<QQuickItem*>(QStringLiteral("pill"));
        QVERIFY(pill);
        // Drawn: the pill's frame has reached the controller.
        QVERIFY(waitUntil([&] {
            i.f.clock.advance(100);
            return !i.c.panel()->drawnShape().isEmpty();
        }));
        QCOMPARE(i.c.view()->x(), 0.0);
        i.c.panel()->resize(i.c.panel()->width() + 156, i.c.panel()->height());
        QCOMPARE(i.c.view()->x(), 0.0);  // the window grew; the view is where it was drawn
        const QPoint from = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint();
        QTest::mousePress(i.c.panel(), Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 40; dx += 10)
            QTest::mouseMove(i.c.panel(), from + QPoint(dx, 0));
        QTest::mouseRelease(i.c.panel(), Qt::LeftButton, {}, from + QPoint(40, 0));
        QVERIFY(UserDefaults::standard().stringValue(Preferences::islandAnchor).has_value());
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    void nonFiniteAnchorIsTheDefaultPlace() {
        Island i;
        i.c.fit(QSizeF(200, 60));
        i.f.clock.advance(1000);
        UserDefaults::standard().set(Preferences::islandAnchor, QStringLiteral("{nan, 5}"));
        i.c.show();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(i.c.panel()->y(), available.top() + 6);
        QCOMPARE(i.c.panel()->x() + 100, available.center().x() + (available.width() % 2 ? 0 : 1));
        i.c.hide();
    }

    void escape() {
        Island i;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Nothing shown, nothing typed: the key goes on.
        QVERIFY(!i.c.panel()->onKey(&esc));
        i.f.model->beginAsking();
        i.f.model->setQuery(QStringLiteral("배포"));
        QVERIFY(i.c.panel()->onKey(&esc));
        QVERIFY(!i.f.model->asking());
        QCOMPARE(i.f.model->query(), QString());
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        i.f.model->beginAsking();
        QVERIFY(!i.c.panel()->onKey(&other));
    }

    // With a chip's menu open over the answer card, Escape closes the menu and only it.
    void escapeClosesAnOpenMenuFirst() {
        Island i;
        i.f.engine.ready(i.f.server.port());
        i.f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        i.f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        i.f.model->lookUp(QStringLiteral("배포 언제?"), MeetingBlock::Origin::typed(), false);
        QVERIFY(waitUntil([&] { return i.f.model->current() && i.f.model->current()->answerDone; }));
        i.c.show();
        QObject* menu = nullptr;
        QVERIFY(waitUntil([&] {
            i.f.clock.advance(100);
            for (QObject* o : i.c.view()->findChildren<QObject*>())
                if (o->objectName() == QLatin1String("chipMenu"))
                    menu = o;
            QList<QQuickItem*> items{i.c.panel()->contentItem()};
            while (!menu && !items.isEmpty()) {
                QQuickItem* at = items.takeFirst();
                if (at->objectName() == QLatin1String("chip1"))
                    menu = at->property("menu").value<QObject*>();
                items += at->childItems();
            }
            return menu != nullptr;
        }));
        QMetaObject::invokeMethod(menu, "open");
        QVERIFY(waitUntil([&] { return menu->property("visible").toBool(); }));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(i.c.panel()->onKey(&esc));
        QVERIFY(waitUntil([&] { return !menu->property("visible").toBool(); }));
        QCOMPARE(i.f.model->shown().which, MeetingShown::Case::answer);
        QVERIFY(i.c.panel()->onKey(&esc));
        QCOMPARE(i.f.model->shown().which, MeetingShown::Case::nothing);
    }

    // A source chip's menu keeps a spoken answer's card as the pointer on the island does:
    // the menu lies outside the island's items, and the pointer going onto it is no leaving.
    // Once the menu is closed and the pointer gone, the card goes 5 s later.
    void anOpenMenuHoldsTheCard() {
        Island i;
        i.f.startMeeting(MeetingMode::remote);
        i.f.engine.ready(i.f.server.port());
        i.f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        i.f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        i.f.model->lookUp(QStringLiteral("배포 언제?"), MeetingBlock::Origin::spoken(std::nullopt), false);
        QVERIFY(waitUntil([&] { return i.f.model->current() && i.f.model->current()->answerDone; }));
        i.c.show();
        QVERIFY(QTest::qWaitForWindowExposed(i.c.panel()));
        // The panel's size glides on the virtual clock, and the answer's collapse (12 s after
        // it was done) runs on that clock too, while the chip fades in on real time: the wait
        // moves the clock only while the size has not settled, and at most half the way to
        // the collapse, however many turns slow frames take.
        QQuickItem* chip = nullptr;
        qint64 spent = 0;
        const bool chipShown = waitUntil([&] {
            if (i.c.size() != i.c.target() && spent < 6000) {
                i.f.clock.advance(100);
                spent += 100;
            }
            return (chip = i.shown("chip1")) != nullptr && i.c.size() == i.c.target();
        });
        QVERIFY2(chipShown, qPrintable(QStringLiteral("chip shown: %1, panel %2×%3 for %4×%5, %6, %7 ms of the clock spent")
                                           .arg(chip != nullptr ? "yes" : "no")
                                           .arg(i.c.size().width())
                                           .arg(i.c.size().height())
                                           .arg(i.c.target().width())
                                           .arg(i.c.target().height())
                                           .arg(i.f.model->shown().isAnswer() ? "the answer shown" : "the answer gone")
                                           .arg(spent)));
        auto* menu = chip->property("menu").value<QObject*>();
        QVERIFY(menu);

        // The pointer on the chip, then its menu opened with the right button.
        const QPoint onChip = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();
        QTest::mouseMove(i.c.panel(), onChip);
        QTest::mouseClick(i.c.panel(), Qt::RightButton, {}, onChip);
        QVERIFY2(waitUntil([&] { return menu->property("opened").toBool(); }),
                 "the right button on the chip did not open its menu");
        // The island learns of open popups as it draws: the menu opens at once, the next
        // frame holds the card.
        QVERIFY2(waitUntil([&] { return i.c.islandModel()->popupOpen(); }), "the island never learnt of the open menu");
        // The pointer onto the menu's last entry.
        const QPointF entry(menu->property("x").toDouble() + menu->property("width").toDouble() / 2,
                            menu->property("y").toDouble() + menu->property("height").toDouble() - 12);
        QTest::mouseMove(i.c.panel(), chip->mapToScene(entry).toPoint());
        // A frame drawn since: the island has heard of the pointer as the window sees it.
        QVERIFY2(i.drawsAFrame(), "the island drew no frame after the pointer went onto the menu");
        // Longer than any collapse: the card stays.
        i.f.clock.advance(13000);
        drainEvents();
        QVERIFY2(i.f.model->shown().which == MeetingShown::Case::answer,
                 "the card went 13 s after the pointer went onto the open menu");

        // The menu closed, the pointer away from the island: the card goes 5 s later.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(i.c.panel()->onKey(&esc));
        QVERIFY2(waitUntil([&] { return !i.c.islandModel()->popupOpen(); }), "Escape left the menu open");
        QTest::mouseMove(i.c.panel(), QPoint(-20, -20));
        QVERIFY2(i.drawsAFrame(), "the island drew no frame after the pointer left");
        i.f.clock.advance(4000);
        drainEvents();
        QVERIFY2(i.f.model->shown().which == MeetingShown::Case::answer,
                 "the card went 4 s after the menu closed with the pointer away");
        i.f.clock.advance(1500);
        QVERIFY2(waitUntil([&] { return i.f.model->shown().which == MeetingShown::Case::nothing; }),
                 "the card stayed 5.5 s after the menu closed with the pointer away");
        i.c.hide();
    }

    void outsidePressClosesChooserOrHistory() {
        Island i;
        i.f.model->toggle(MeetingShown::chooser());
        i.c.pressedOutside();
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
        i.f.model->toggle(MeetingShown::history());
        i.c.pressedOutside();
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
        // The typed-question field stays.
        i.f.model->beginAsking();
        i.c.pressedOutside();
        QVERIFY(i.f.model->asking());
    }

    void pressInAnotherWindowOfTheApp() {
        Island i;
        QWindow other;
        other.resize(100, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        i.f.model->toggle(MeetingShown::chooser());
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    void blur() {
        Island i;
        i.f.model->beginAsking();
        bool holds = true;
        i.c.holdsAsk = [&] { return holds; };
        i.c.blurred();
        QVERIFY(i.f.model->asking());  // another window owns the question
        holds = false;
        i.c.blurred();
        QVERIFY(!i.f.model->asking());
    }

    void pressInAnotherProgramReachesTheController() {
        Island i;
        QVERIFY(!i.c.clickWatcher()->watching());  // offscreen: no display is watched
        i.f.model->toggle(MeetingShown::history());
        emit i.c.clickWatcher()->pressedElsewhere();
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    void anotherProgramActivated_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("closes");
        QTest::newRow("typed question's card") << true << false << true;
        QTest::newRow("spoken question's card stays") << false << false << false;
        QTest::newRow("typed, during a meeting: stays") << true << true << false;
    }
    void anotherProgramActivated() {
        QFETCH(bool, typed);
        QFETCH(bool, meeting);
        QFETCH(bool, closes);
        Island i;
        QVERIFY(!i.c.activeWindowWatcher()->watching());
        if (meeting)
            i.f.startMeeting();
        i.f.engine.ready(i.f.server.port());
        i.f.server.on("POST", "/ask", reply({{"cards", QJsonArray()}, {"shown", true}, {"low_confidence", false}}));
        i.f.server.on("POST", "/answer", reply({{"answer", "답이에요"}, {"cited", QJsonArray()}}));
        i.f.model->lookUp(QStringLiteral("배포 언제?"),
                          typed ? MeetingBlock::Origin::typed() : MeetingBlock::Origin::spoken(std::nullopt), false);
        QVERIFY(waitUntil([&] { return i.f.model->current() && i.f.model->current()->answerDone; }));
        emit i.c.activeWindowWatcher()->anotherProgramActivated();
        QCOMPARE(!i.f.model->current(), closes);
    }

    void closeButtonAsksTheShell() {
        Island i;
        QMetaObject::invokeMethod(i.c.view(), "hideRequested");
        QCOMPARE(i.hides, 1);
    }
};

VELMO_TEST_CLASS(IslandControllerTest)
#include "IslandControllerTest.moc"
