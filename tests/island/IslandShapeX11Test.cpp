// ctest-labels: x11, xcb
// The island window as a desktop without and with a compositing manager sees it: presses
// beside the pill reach the window below, which keeps its focus; without a compositor
// the window is clipped to what it draws (no black around the pill) and casts no glass
// shadows; a compositor starting (xcompmgr) brings the whole window and its shadows back,
// and stopping takes them away again.
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTest>
#include <xcb/shape.h>

#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "platform/SelectionWatcher.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "platform/X11Connection.h"
#include "support/MeetingFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr int deadlineMs = 20000;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

QString xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A plain white window of this process that counts the presses it gets.
class Below : public QRasterWindow {
public:
    QList<QPointF> presses;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void mousePressEvent(QMouseEvent* e) override { presses.append(e->globalPosition()); }
};

// The test's own connection, reading what the server holds.
struct XServer {
    X11Connection x;

    QRegion shape(uint32_t window, xcb_shape_kind_t kind) {
        xcb_connection_t* c = x.connection();
        xcb_shape_get_rectangles_reply_t* reply =
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
        QRegion out;
        if (reply) {
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                out += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        free(reply);
        return out;
    }
    // The colour the screen shows at a point (0xRRGGBB).
    uint32_t pixel(QPoint p) {
        xcb_connection_t* c = x.connection();
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u), nullptr);
        uint32_t value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4)
            value = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply)) & 0xFFFFFF;
        free(reply);
        return value;
    }
    uint32_t active() { return x.cardinal(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0); }
};

struct Island {
    MeetingFixture f;
    IslandController c{f.model.get(), &f.clock, [](MeetingMode) {}, [](std::optional<QString>) {}, [] {}};
    Island() {
        UserDefaults::standard().remove(Preferences::islandAnchor);
        c.reducesMotion = [] { return true; };
        f.clock.advance(1000);
    }
    ~Island() { c.hide(); }
    uint32_t window() const { return uint32_t(c.panel()->winId()); }
    QQuickItem* pill() const { return c.view()->findChild<QQuickItem*>(QStringLiteral("pill")); }
    // Shown, sized and placed, with the shapes of the idle pill on the window.
    void showAndSettle() {
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(c.panel()));
        QVERIFY(waitUntil(
            [&] {
                f.clock.advance(1000);
                const QRegion drawn = c.panel()->drawnShape();
                return !drawn.isEmpty() && drawn.boundingRect().width() < c.panel()->width() && c.size() == c.target();
            },
            deadlineMs));
    }
    // A point 100 px right of the pill, at its middle height, on the screen.
    QPoint besidePill() const {
        QQuickItem* p = pill();
        return p->mapToGlobal(QPointF(p->width() + 100, p->height() / 2)).toPoint();
    }
};

}  // namespace

class IslandShapeX11Test : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!onX11())
            QSKIP("needs Qt on the test session's X display and xdotool");
    }

    void withoutACompositorOnlyThePillIsThere() {
        Island i;
        QVERIFY(i.c.compositorWatcher()->watching());
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display");
        i.showAndSettle();
        IslandPanel* panel = i.c.panel();
        QVERIFY(!panel->shadows());
        const QPoint beside = i.besidePill();
        QVERIFY2(panel->geometry().contains(beside), "the point lies inside the island's window");

        // A white window of its own beneath the island, active.
        Below below;
        below.setFlags(Qt::Window);
        below.setGeometry(panel->geometry().adjusted(-60, 0, 60, 160));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        xdotool({"windowactivate", "--sync", QString::number(below.winId())});
        XServer d;
        QVERIFY(waitUntil([&] { return d.active() == uint32_t(below.winId()); }, deadlineMs));
        QVERIFY2(below.geometry().contains(beside), "the window below lies under the point");

        // The server holds the shapes: presses only on the pill, drawing only the pill.
        const QPoint local = beside - panel->position();
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_INPUT).contains(local); }, deadlineMs));
        const QRegion bounding = d.shape(i.window(), XCB_SHAPE_SK_BOUNDING);
        QVERIFY(!bounding.contains(local));
        QVERIFY(bounding.contains(i.pill()->mapToScene(QPointF(i.pill()->width() / 2, 10)).toPoint()));

        // Around the pill the screen shows the window below, not black; the shadow's band
        // just beside the pill too.
        const QPoint nearPill = beside - QPoint(96, 0);
        QVERIFY(waitUntil([&] { return d.pixel(beside) == 0xFFFFFF && d.pixel(nearPill) == 0xFFFFFF; }, deadlineMs));

        // A press there reaches the window below, which stays the active one.
        xdotool({"mousemove", QString::number(beside.x()), QString::number(beside.y()), "click", "1"});
        QVERIFY(waitUntil([&] { return !below.presses.isEmpty(); }, deadlineMs));
        QCOMPARE(below.presses.first().toPoint(), beside);
        QCOMPARE(d.active(), uint32_t(below.winId()));
        QVERIFY(!panel->isActive());
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    void aCompositorBringsTheShadowsBack() {
        const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (xcompmgr.isEmpty())
            QSKIP("needs xcompmgr");
        Island i;
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display already");
        i.showAndSettle();
        IslandPanel* panel = i.c.panel();
        XServer d;
        const QPoint local = i.besidePill() - panel->position();
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(local); }, deadlineMs));

        QProcess compositor;
        compositor.start(xcompmgr, {});
        QVERIFY(compositor.waitForStarted());
        QVERIFY(waitUntil([&] { return i.c.compositorWatcher()->owned(); }, deadlineMs));
        QVERIFY(panel->shadows());
        // The whole window is drawn again (the shadows fall outside the parts), while
        // presses still land only on the pill.
        const QRect whole(QPoint(), panel->size());
        QVERIFY(waitUntil([&] { return d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(whole); }, deadlineMs));
        QVERIFY(!d.shape(i.window(), XCB_SHAPE_SK_INPUT).contains(local));

        compositor.terminate();
        QVERIFY(compositor.waitForFinished(deadlineMs));
        QVERIFY(waitUntil([&] { return !i.c.compositorWatcher()->owned(); }, deadlineMs));
        QVERIFY(!panel->shadows());
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(local); }, deadlineMs));
    }
};

VELMO_TEST_CLASS(IslandShapeX11Test)
#include "IslandShapeX11Test.moc"
