/*
 * Checks a page that scrolls a named section to just below its title row. A request is an id
 * written to focusId; after 120 ms the page scrolls, scrolled is emitted and the id is cleared.
 * The wait runs on a virtual clock, so a test moves time itself and can look one millisecond
 * before the limit and right at it. Section n begins at n * 150, and the furthest scroll is 900 -
 * 300 = 600.
 */
#include <QSignalSpy>
#include <QTest>

#include "ViewHarness.h"
#include "design/TitleRowFocus.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ViewHarness;

namespace {

// A page 300 high under a 40-high row, six sections of 150 (content 900 high).
const QString pageQml = R"(
    property alias page: page
    TitleRowPage {
        id: page
        anchors.fill: parent
        row: Rectangle { width: page.width; height: 40 }
        Repeater {
            model: 6
            delegate: Item {
                id: section
                required property int index
                width: page.width
                height: 150
                Component.onCompleted: page.register("s" + index, section)
            }
        }
    })";

// The page has an id but no objectName, so find falls back to the root's alias called page. The
// virtual clock is put in before any request is made, so that the waits follow advance() and not
// real time.
struct Page {
    ViewHarness view{pageQml, QSize(300, 340)};
    VirtualClock clock;
    QQuickItem* page = nullptr;
    TitleRowFocus* focus = nullptr;
    QQuickItem* flick = nullptr;

    Page() {
        page = view.find("page");
        focus = page->property("focuser").value<TitleRowFocus*>();
        focus->setClock(&clock);
        flick = page->property("flickable").value<QQuickItem*>();
    }
    double contentY() const { return flick->property("contentY").toDouble(); }
    QString focusId() const { return page->property("focusId").toString(); }
    void ask(const QString& id) { page->setProperty("focusId", id); }
};

}  // namespace

class TitleRowPageTest : public QObject {
    Q_OBJECT
private slots:
    // The result stays between 0 and the content height less the view height, so 750 is cut to 900
    // - 300 = 600. For short content that difference is negative, 200 - 300 = -100, and the lower
    // limit of 0 wins.
    void contentYKeepsWithinTheContent() {
        QCOMPARE(TitleRowFocus::contentYFor(300, 900, 300), 300.0);
        QCOMPARE(TitleRowFocus::contentYFor(750, 900, 300), 600.0);  // the last element cannot reach the top
        QCOMPARE(TitleRowFocus::contentYFor(100, 200, 300), 0.0);    // content shorter than the view
        QCOMPARE(TitleRowFocus::contentYFor(-20, 900, 300), 0.0);
    }

    void layout() {
        Page p;
        QVERIFY2(p.view.ok(), qPrintable(p.view.errors()));
        QCOMPARE(p.flick->height(), 300.0);
        QCOMPARE(p.flick->mapToScene(QPointF(0, 0)).y(), 40.0);
        QCOMPARE(p.flick->property("contentHeight").toDouble(), 900.0);
        // Vertical only, no scroll bars.
        QCOMPARE(p.flick->property("flickableDirection").toInt(), 2 /* VerticalFlick */);
        // inherits() takes a class name, so the check needs no private Qt header for
        // QQuickScrollBar.
        for (QObject* o : p.page->findChildren<QObject*>())
            QVERIFY2(!o->inherits("QQuickScrollBar"), o->metaObject()->className());
    }

    void scrollsAfterTheWaitAndClears() {
        Page p;
        QVERIFY2(p.view.ok(), qPrintable(p.view.errors()));
        QSignalSpy scrolled(p.focus, &TitleRowFocus::scrolled);
        p.ask("s2");
        p.clock.advance(119);
        QCOMPARE(p.contentY(), 0.0);
        QCOMPARE(p.focusId(), QString("s2"));
        p.clock.advance(1);
        QCOMPARE(p.contentY(), 300.0);
        QCOMPARE(p.focusId(), QString());
        // Scrolled away by hand, the same element can be asked for again.
        p.flick->setProperty("contentY", 0);
        // This relies on the id having been cleared: a property still holding s2 would normally
        // signal no change when s2 is written again.
        p.ask("s2");
        p.clock.advance(120);
        QCOMPARE(p.contentY(), 300.0);
        QCOMPARE(p.focusId(), QString());
        QCOMPARE(scrolled.count(), 2);
        QCOMPARE(p.clock.pendingTimers(), 0);
    }

    void anUnknownIdScrollsNowhereAndClears() {
        Page p;
        QVERIFY2(p.view.ok(), qPrintable(p.view.errors()));
        p.flick->setProperty("contentY", 150);
        p.ask("nothing");
        p.clock.advance(120);
        // The position stays where it was, yet the id is cleared after the same wait, so a request
        // that matches nothing does not linger.
        QCOMPARE(p.contentY(), 150.0);
        QCOMPARE(p.focusId(), QString());
    }

    void twoQuickRequestsEndOnTheSecond() {
        Page p;
        QVERIFY2(p.view.ok(), qPrintable(p.view.errors()));
        QSignalSpy scrolled(p.focus, &TitleRowFocus::scrolled);
        p.ask("s1");
        p.clock.advance(60);
        p.ask("s3");
        // The first run is cut short and scrolls at once, then the second follows.
        QCOMPARE(scrolled.count(), 2);
        QCOMPARE(scrolled[0][0].toString(), QString("s1"));
        QCOMPARE(scrolled[1][0].toString(), QString("s3"));
        // The clock still stands at 60 ms, so the second request did not wait its own 120 ms.
        // Section 3 begins at 3 * 150 = 450.
        QCOMPARE(p.contentY(), 450.0);
        QCOMPARE(p.focusId(), QString());
        QCOMPARE(p.clock.pendingTimers(), 0);
    }

    void theLastElementScrollsAsFarAsItCan() {
        Page p;
        QVERIFY2(p.view.ok(), qPrintable(p.view.errors()));
        p.ask("s5");
        p.clock.advance(120);
        QCOMPARE(p.contentY(), 600.0);
    }

    // Uses the focuser alone, with no page and no registered section, which shows that the signal
    // and the clearing do not depend on finding a target.
    void aPageThatOpensWithARequestScrollsAfterTheWait() {
        VirtualClock clock;
        TitleRowFocus focus;
        focus.setClock(&clock);
        QSignalSpy scrolled(&focus, &TitleRowFocus::scrolled);
        focus.setFocusId(QStringLiteral("q1"));
        clock.advance(119);
        QCOMPARE(scrolled.count(), 0);
        clock.advance(1);
        QCOMPARE(scrolled.count(), 1);
        QCOMPARE(focus.focusId(), QString());
    }
};

VELMO_TEST_CLASS(TitleRowPageTest)
#include "TitleRowPageTest.moc"
