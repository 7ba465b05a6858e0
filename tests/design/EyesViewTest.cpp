#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Pixels.h"
#include "design/DesignTypes.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "design/eyes/CueEyesItem.h"
#include "design/eyes/EyeClock.h"
#include "design/eyes/EyeFrames.h"
#include "design/eyes/EyeLights.h"
#include "design/eyes/LitHead.h"
#include "design/eyes/LitHeadItem.h"
#include "platform/Clock.h"
#include "support/QuietWindow.h"
#include "support/TestMain.h"

using namespace velmo;
using test::describeColour;
using test::nearColour;
using test::pixelAt;

namespace {

constexpr double scale = 4;

// The lights of height 100 (and light scale 1) centred in a 150 × 100 frame: the eyes sit
// at (45, 50) and (105, 50) at rest.
QImage lights(const EyeChannels& channels, EyeTint tint = EyeTint::warm) {
    QImage image(int(150 * scale), int(100 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    EyeLights{channels, tint, 100, 1}.paint(p, QPointF(75, 50));
    p.end();
    return image;
}

QImage head(const EyeChannels& channels, double height = 100) {
    // Room above the head for a squash and below it for the shadows.
    QImage image(int(1.5 * height * scale), int(1.6 * height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    LitHead{channels, EyeTint::warm, height}.paint(p, QRectF(0, 0.3 * height, 1.5 * height, height));
    p.end();
    return image;
}

// Rows (in points) where the head's opaque fill starts and ends along the column x.
std::pair<double, double> opaqueSpan(const QImage& image, double x) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int column = int(x * scale);
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(column, y)) >= 250) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first / scale, last / scale};
}

double opaqueWidth(const QImage& image, double y) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int row = int(y * scale);
    int count = 0;
    for (int x = 0; x < img.width(); ++x)
        count += qAlpha(img.pixel(x, row)) >= 250;
    return count / scale;
}

}  // namespace

class EyesViewTest : public QObject {
    Q_OBJECT
    VirtualClock clock;

private slots:
    void initTestCase() {
        registerDesignTypes();
        EyeClock::setClock(&clock);
    }
    void cleanupTestCase() { EyeClock::setClock(nullptr); }
    void cleanup() { Motion::shared().setForcedReduceMotion(false); }

    void framesStepByTheClock() {
        CueEyesItem eyes;
        eyes.setMood(QStringLiteral("heard"));
        // The first frame steps 1/60 s whatever the clock says.
        QCOMPARE(eyes.advance(), std::optional(1.0 / 60));
        const EyeChannels first = eyes.box().rig.current;
        QVERIFY(first.left.size > 1);
        // The clock has not moved: the frame draws without stepping.
        QCOMPARE(eyes.advance(), std::optional<double>());
        QCOMPARE(eyes.box().rig.current, first);
        // Half a second later: one step of 1/30 s.
        clock.advance(500);
        QCOMPARE(eyes.advance(), std::optional(1.0 / 30));
        QCOMPARE(*eyes.box().last, EyeClock::now());
        // A normal frame later: the time elapsed.
        clock.advance(16);
        const std::optional<double> dt = eyes.advance();
        QVERIFY(dt && std::abs(*dt - 0.016) < 1e-6);
    }

    void inputsReachTheRig() {
        CueEyesItem eyes;
        eyes.setMood(QStringLiteral("listening"));
        eyes.setLevel(0.7);
        eyes.setRemote(true);
        eyes.setTint(QStringLiteral("error"));
        eyes.advance();
        const EyeRig& rig = eyes.box().rig;
        QCOMPARE(rig.mood, EyeMood::listening);
        QCOMPARE(rig.level, 0.7);
        QVERIFY(rig.remote);
        QCOMPARE(rig.tint, EyeTint::error);
        QCOMPARE(rig.current.frost, 0.6);
        // An unknown name changes nothing.
        eyes.setMood(QStringLiteral("sleepy"));
        QCOMPARE(eyes.mood(), QStringLiteral("listening"));
    }

    void reducedMotionShowsTheTargetAndStopsTheFrames() {
        Motion::shared().setForcedReduceMotion(true);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmo.Design
            CueEyes { mood: "heard"; remote: true; headHeight: 24 }
        )", QUrl("qrc:/test/CueEyesReduced.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* frame = qobject_cast<QQuickItem*>(root.get());
        QVERIFY(frame);
        QCOMPARE(frame->implicitWidth(), 36.0);
        QCOMPARE(frame->implicitHeight(), 24.0);
        auto* eyes = root->property("painter").value<CueEyesItem*>();
        QVERIFY(eyes);
        QVERIFY(eyes->reduceMotion());
        // Built once: the one step snapped to the target.
        QCOMPARE(eyes->box().rig.current, EyeRig::target(EyeMood::heard, true));
        QQuickWindow window;
        frame->setParentItem(window.contentItem());
        window.show();
        QVERIFY(!eyes->animating());
        // A new mood builds the view again, which snaps to the new target.
        clock.advance(10);
        root->setProperty("mood", QStringLiteral("paused"));
        QCOMPARE(eyes->box().rig.current, EyeRig::target(EyeMood::paused, true));
        QVERIFY(!eyes->animating());

        // Motion back: the steps resume from the snapped eyes.
        Motion::shared().setForcedReduceMotion(false);
        QVERIFY(!eyes->reduceMotion());
        QVERIFY(eyes->animating());
        frame->setParentItem(nullptr);
    }

    // The steps run only while the eyes are seen and something moves, and a step asks for a
    // frame only when the picture changes visibly.
    void stepsRunOnlyWhileSomethingMovesOnScreen() {
        QQuickWindow window;
        CueEyesItem eyes;
        eyes.setMood(QStringLiteral("heard"));
        eyes.setParentItem(window.contentItem());
        QVERIFY(!eyes.animating());  // the window is not shown
        window.show();
        QVERIFY(eyes.animating());
        QCOMPARE(eyes.tickInterval(), std::optional(EyeFrames::fastInterval));

        // Settling on "heard" (no idle motion): the steps stop, and their frames are few.
        int repaints = 0, steps = 0;
        while (eyes.animating() && steps < 600) {
            clock.advance(16);
            repaints += eyes.tick();
            ++steps;
        }
        QVERIFY2(!eyes.animating(), "still stepping after 10 s at rest");
        QVERIFY2(repaints < steps, qPrintable(QString("%1 of %2").arg(repaints).arg(steps)));
        QVERIFY(EyeFrames::atRest(eyes.box().rig));

        // Asleep, the eyes breathe: the view sleeps until the picture changes visibly, so it
        // wakes a few times a second and nearly every wake draws.
        eyes.setMood(QStringLiteral("asleep"));
        for (int i = 0; i < 180; ++i) {  // the change of mood settles first
            clock.advance(16);
            eyes.tick();
        }
        repaints = 0;
        int wakes = 0;
        for (qint64 slept = 0; slept < 10000; ++wakes) {  // ten seconds
            const std::optional<int> pause = eyes.tickInterval();
            QVERIFY(pause && *pause >= EyeFrames::slowInterval);
            clock.advance(*pause);
            slept += *pause;
            repaints += eyes.tick();
        }
        QVERIFY2(repaints > 5 && wakes <= 50 && wakes - repaints <= 10,
                 qPrintable(QStringLiteral("%1 wakes, %2 frames").arg(wakes).arg(repaints)));

        // Hidden item, hidden window: no steps.
        eyes.setVisible(false);
        QVERIFY(!eyes.animating());
        eyes.setVisible(true);
        QVERIFY(eyes.animating());
        window.hide();
        QVERIFY(!eyes.animating());
        eyes.setParentItem(nullptr);
    }

    // Eyes at rest in a shown window draw no frame at all.
    void eyesAtRestRenderNothing() {
        EyeClock::setClock(nullptr);
        QQuickWindow window;
        window.resize(120, 80);
        CueEyesItem eyes;
        eyes.setMood(QStringLiteral("paused"));
        eyes.setParentItem(window.contentItem());
        eyes.setSize(QSizeF(60, 48));
        int frames = 0;
        connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!eyes.animating(), 30000);
        // Let the last frame asked for be drawn, then watch.
        QVERIFY(velmo::test::waitForQuietWindow(&window));
        frames = 0;
        QTest::qWait(1000);
        EyeClock::setClock(&clock);
        QCOMPARE(frames, 0);
        eyes.setParentItem(nullptr);
    }

    void visibleMovement_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<double>("by");
        QTest::addColumn<bool>("visible");
        // At a head 24 pixels high: a quarter of a pixel, or a step of 0.03 in brightness.
        // The breathing's 0.04 of size is a quarter of a pixel there.
        QTest::newRow("size under a quarter of a pixel") << "size" << 0.03 << false;
        QTest::newRow("size over a quarter of a pixel") << "size" << 0.04 << true;
        QTest::newRow("glow a little") << "glow" << 0.02 << false;
        QTest::newRow("glow a step") << "glow" << 0.04 << true;
        QTest::newRow("x tiny") << "x" << 0.01 << false;
        QTest::newRow("x") << "x" << 0.02 << true;
        QTest::newRow("y tiny") << "y" << 0.005 << false;
        QTest::newRow("y") << "y" << 0.015 << true;
        QTest::newRow("tilt tiny") << "tilt" << 0.2 << false;
        QTest::newRow("tilt") << "tilt" << 0.5 << true;
        QTest::newRow("squash") << "squash" << 0.015 << true;
        QTest::newRow("frost") << "frost" << 0.6 << true;
    }
    void visibleMovement() {
        QFETCH(QString, channel);
        QFETCH(double, by);
        QFETCH(bool, visible);
        const EyeChannels rest = EyeChannels::rest();
        EyeChannels moved = rest;
        if (channel == "size")
            moved.right.size += by;
        else if (channel == "glow")
            moved.left.glow -= by;
        else if (channel == "x")
            moved.left.x += by;
        else if (channel == "y")
            moved.right.y += by;
        else if (channel == "tilt")
            moved.tilt += by;
        else if (channel == "squash")
            moved.squash += by;
        else
            moved.frost = by;
        QCOMPARE(EyeFrames::visiblyMoved(rest, moved, 24), visible);
        // A glow beyond the drawn range moves nothing.
        EyeChannels bright = rest;
        bright.left.glow = 1.4;
        QVERIFY(!EyeFrames::visiblyMoved(rest, bright, 24));
    }

    void coreStartsFromTheCoreColour_data() {
        QTest::addColumn<int>("tint");
        QTest::newRow("warm") << int(EyeTint::warm);
        QTest::newRow("error") << int(EyeTint::error);
    }
    void coreStartsFromTheCoreColour() {
        QFETCH(int, tint);
        const EyeTint t = EyeTint(tint);
        const QImage image = lights(EyeChannels::rest(), t);
        for (double x : {45.0, 105.0}) {
            // The core's gradient reaches the glow colour within 0.45 of its radius (7): a
            // pixel a fraction of a point off the centre is already a little warmer.
            const QColor core = pixelAt(image, x, 50);
            QVERIFY2(nearColour(core, Theme::eyeCore(), 10), qPrintable(describeColour(core)));
            // Outside the core (radius 7) only the glow shows: the tint's own colour.
            const QColor glow = pixelAt(image, x + 12, 50);
            QVERIFY2(nearColour(glow, EyeLights::colour(t), 4, false), qPrintable(describeColour(glow)));
            QVERIFY(glow.alpha() > 40 && glow.alpha() < 200);
        }
        QCOMPARE(EyeLights::colour(EyeTint::error), Theme::eyeError());
        QCOMPARE(EyeLights::colour(EyeTint::warm), Theme::eyeGlow());
    }

    void glowIsClampedToZeroToOne() {
        EyeChannels bright = EyeChannels::rest();
        bright.left.glow = 1.5;
        QCOMPARE(lights(bright), lights(EyeChannels::rest()));

        EyeChannels dark = EyeChannels::rest();
        dark.left.glow = -0.2;
        const QImage image = lights(dark);
        for (double dx : {0.0, 5.0, 12.0, 20.0})
            QCOMPARE(pixelAt(image, 45 + dx, 50).alpha(), 0);
        QVERIFY(pixelAt(image, 105, 50).alpha() > 200);  // the right eye still shines
    }

    void frostDimsAndWidensTheGlow() {
        EyeChannels frosted = EyeChannels::rest();
        frosted.frost = 0.6;
        const QImage plain = lights(EyeChannels::rest());
        const QImage frost = lights(frosted);
        // The glow reaches 23 points at rest and 1.3 times as far under frost.
        QCOMPARE(pixelAt(plain, 105 + 24, 50).alpha(), 0);
        QVERIFY(pixelAt(frost, 105 + 28, 50).alpha() > 0);
        QCOMPARE(pixelAt(frost, 105 + 31, 50).alpha(), 0);
        // At the same place in the gradient the frosted glow is at 70 % strength.
        for (double d : {12.0, 16.0}) {
            const double ratio = pixelAt(frost, 105 + 1.3 * d, 50).alphaF() / pixelAt(plain, 105 + d, 50).alphaF();
            QVERIFY2(std::abs(ratio - 0.7) < 0.04, qPrintable(QString::number(ratio)));
        }
    }

    void squashKeepsTheBottomEdge() {
        EyeChannels squashed = EyeChannels::rest();
        squashed.squash = 1.1;
        const QImage plain = head(EyeChannels::rest());
        const QImage tall = head(squashed);
        const auto [plainTop, plainBottom] = opaqueSpan(plain, 75);
        const auto [tallTop, tallBottom] = opaqueSpan(tall, 75);
        QVERIFY2(std::abs(plainBottom - tallBottom) <= 0.5, qPrintable(QString("%1 %2").arg(plainBottom).arg(tallBottom)));
        // 10 % taller ...
        QVERIFY2(std::abs((tallBottom - tallTop) - 1.1 * (plainBottom - plainTop)) <= 1,
                 qPrintable(QString("%1 %2").arg(tallTop).arg(plainTop)));
        // ... and about 9 % narrower at the shoulder line (58 % of the height down).
        const double plainWidth = opaqueWidth(plain, 30 + 58);
        const double tallWidth = opaqueWidth(tall, 130 - 1.1 * 42);
        QVERIFY2(std::abs(tallWidth - plainWidth / 1.1) <= 1.5, qPrintable(QString("%1 %2").arg(tallWidth).arg(plainWidth)));
    }

    void tiltTurnsAboutTheBottomCentre() {
        EyeChannels tilted = EyeChannels::rest();
        tilted.tilt = 10;
        const QImage image = head(tilted);
        // Clockwise on screen about (75, 130): the eyes, 30 either side of the middle and 42
        // above the base, turn with the head; the left one rises, the right one sinks.
        const double a = 10 * M_PI / 180;
        for (double dx : {-30.0, 30.0}) {
            const QPointF eye(75 + dx * std::cos(a) + 42 * std::sin(a), 130 + dx * std::sin(a) - 42 * std::cos(a));
            const QColor core = pixelAt(image, eye.x(), eye.y());
            QVERIFY2(nearColour(core, Theme::eyeCore(), 10), qPrintable(describeColour(core)));
            QVERIFY(!nearColour(pixelAt(image, 75 + dx, 88), Theme::eyeCore(), 10));
        }
        QVERIFY(pixelAt(image, 75, 129).alpha() >= 250);  // the base stays
    }

    void theLightsStayInsideTheHead() {
        EyeChannels wide = EyeChannels::rest();
        wide.left.x = -1.2;  // far outside the outline
        wide.left.size = 1.5;
        const QImage image = head(wide);
        // Left of the head's edge, at its widest line: only the faint shadow, no warm light.
        const QColor outside = pixelAt(image, 0.5, 30 + 40);
        QVERIFY2(outside.alpha() < 80, qPrintable(describeColour(outside)));
    }

    void litHeadItemDrawsAMoodOrRest() {
        LitHeadItem item;
        QCOMPARE(item.channels(), EyeChannels::rest());
        item.setMood(QStringLiteral("happy"));
        QCOMPARE(item.channels(), EyeRig::target(EyeMood::happy, false));
        item.setHeadHeight(78);
        QCOMPARE(item.implicitWidth(), 117.0);
    }
};

VELMO_TEST_CLASS(EyesViewTest)
#include "EyesViewTest.moc"
