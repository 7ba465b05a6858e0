/*
 * Draws the brand mark in its four styles and checks it at three levels: the outline as a path,
 * single pixels of the rendered image, and whole images against stored references. The helpers
 * draw and at take points, and at finds the pixel through the ratio stored in the image, so the
 * same coordinates hold at any resolution. The last two tests load the mark through QML, which
 * needs the types registered in initTestCase. The painter of the eye lights is shared by all
 * marks, so the test that replaces it clears it again.
 */
#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "design/BrandImages.h"
#include "design/BrandMark.h"
#include "design/BrandMarkItem.h"
#include "design/DesignTypes.h"
#include "design/Theme.h"
#include "support/TestMain.h"

using namespace velmo;

// Lets a Style be a column of a test table. The macro specialises a Qt template, so it stands
// outside every namespace and before the first addColumn<Style>.
Q_DECLARE_METATYPE(velmo::BrandMark::Style)

namespace {

using Style = BrandMark::Style;

QImage draw(Style style, double height, double dpr = 1, QColor fg = Theme::ink()) {
    return BrandMark(style, height).render(dpr, fg).convertToFormat(QImage::Format_ARGB32);
}

// The pixel under the point (x, y) given in points.
QColor at(const QImage& image, double x, double y) {
    // The casts cut downwards: at a ratio of 2 the point (38.5, 25.5) becomes pixel (77, 51), the
    // last one of a 78 × 52 image. A point on the right or bottom edge itself would lie outside.
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(int(x * dpr), int(y * dpr));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor& c) {
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Largest per-channel difference between two images of one size.
int difference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return worst;
}

}  // namespace

class BrandMarkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerDesignTypes(); }

    void outlineTouchesTheFrameWhereItShould() {
        const QPainterPath path = BrandGeometry::outline(QRectF(0, 0, 150, 100));
        // The end point of every segment: moves and lines are one element, a cubic curve
        // three (two controls, then the end).
        QList<QPointF> ends;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            // The element of type CurveToElement is the first control point, so the end lies two
            // further on. Skipping those two keeps control points out of the list.
            if (e.type == QPainterPath::CurveToElement) {
                ends << QPointF(path.elementAt(i + 2));
                i += 2;
            } else {
                ends << QPointF(e);
            }
        }
        // On a 150 × 100 frame the shoulders sit at 58 % of the height and the base runs from 28 %
        // to 72 % of the width (42 and 108). The last point repeats the first, so the shape is
        // closed.
        QCOMPARE(ends, (QList<QPointF>{{75, 0}, {150, 58}, {108, 100}, {42, 100}, {0, 58}, {75, 0}}));
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 150, 100));
        // The top tangent is horizontal: the first control point lies on the top edge.
        QCOMPARE(path.elementAt(1).y, 0.0);
        QCOMPARE(path.elementAt(1).x, 75 + 0.88 * 75);
    }

    void insetsAddUp() {
        const QRectF rect(10, 20, 150, 100);
        // Insets shrink the frame and the outline is laid out anew in it; the curve is not offset
        // in parallel. Here 3 + 2 gives the frame (15, 25, 140, 90).
        const QPainterPath twice = BrandOutline{}.insetBy(3).insetBy(2).path(rect);
        QCOMPARE(twice, BrandGeometry::outline(rect.adjusted(5, 5, -5, -5)));
    }

    void everyStyleLaysOutOneAndAHalfTimesAsWide_data() {
        QTest::addColumn<Style>("style");
        QTest::newRow("l1") << Style::l1(false);
        QTest::newRow("l1 dark") << Style::l1(true);
        QTest::newRow("l4") << Style::l4();
        QTest::newRow("template") << Style::templateMark();
    }
    void everyStyleLaysOutOneAndAHalfTimesAsWide() {
        QFETCH(Style, style);
        QCOMPARE(BrandMark(style, 26).size(), QSizeF(39, 26));
        const QImage image = draw(style, 26, 2);
        QCOMPARE(image.size(), QSize(78, 52));
        // Nothing is drawn outside the outline's frame: the corners stay clear.
        for (QPointF corner : {QPointF(0.5, 0.5), QPointF(38.5, 0.5), QPointF(0.5, 25.5), QPointF(38.5, 25.5)})
            QCOMPARE(at(image, corner.x(), corner.y()).alpha(), 0);
    }

    // The rows fit 1.3 % of the height with a floor of one point: 200 × 0.013 = 2.6, while 50 ×
    // 0.013 = 0.65 is raised to 1. At 76.9 the product is 0.9997, just where the floor stops
    // mattering.
    void borderWidthOfTheLightHead_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("width");
        QTest::newRow("50") << 50.0 << 1.0;
        QTest::newRow("200") << 200.0 << 2.6;
        QTest::newRow("76.9") << 76.9 << 1.0;
    }
    void borderWidthOfTheLightHead() {
        QFETCH(double, height);
        QFETCH(double, width);
        QCOMPARE(BrandMark::l1BorderWidth(height), width);
    }

    void templateCutsTheEyesOut() {
        const QImage image = draw(Style::templateMark(), 100, 1, Qt::black);
        // Inside both eye circles (r 10.7 around (45, 58) and (105, 58)): transparent.
        for (QPointF eye : {QPointF(45, 58), QPointF(105, 58)}) {
            QCOMPARE(at(image, eye.x(), eye.y()).alpha(), 0);
            QCOMPARE(at(image, eye.x() + 7, eye.y()).alpha(), 0);
            QCOMPARE(at(image, eye.x(), eye.y() - 7).alpha(), 0);
        }
        // The rest of the head is solid.
        for (QPointF solid : {QPointF(75, 30), QPointF(75, 58), QPointF(75, 95), QPointF(20, 58), QPointF(130, 70)})
            QVERIFY2(near(at(image, solid.x(), solid.y()), QColor(0, 0, 0, 255)), qPrintable(describe(at(image, solid.x(), solid.y()))));
    }

    void lineArtPaintsTheEyeDotsAndTheOutlineOnly() {
        const QColor ink = Theme::ink();
        const QImage image = draw(Style::l4(), 100, 1, ink);
        // Eye dots (r 7.5) at 30 % and 70 % of the width.
        for (QPointF eye : {QPointF(45, 58), QPointF(105, 58)}) {
            QVERIFY(near(at(image, eye.x(), eye.y()), ink));
            // The faint ring (r 15, 28 % opacity) around it.
            const QColor ring = at(image, eye.x() + 15, eye.y());
            // 28 % of 255 is about 71; the wide range leaves room for smoothing, as the ring need
            // not cover the whole pixel.
            QVERIFY2(ring.alpha() > 40 && ring.alpha() < 110, qPrintable(describe(ring)));
            // Between dot and ring: clear.
            QCOMPARE(at(image, eye.x() + 11, eye.y()).alpha(), 0);
        }
        // The stroke runs along the top (line 5.5 wide, inside the frame) ...
        QVERIFY(near(at(image, 75, 2.5), ink));
        // ... and leaves the middle of the head empty.
        QCOMPARE(at(image, 75, 30).alpha(), 0);
    }

    void lightAndDarkHeads() {
        const QImage light = draw(Style::l1(false), 100);
        const QImage dark = draw(Style::l1(true), 100);
        // The fill runs from top to bottom: near the top it is close to the first colour.
        QVERIFY2(near(at(light, 75, 4), QColor(251, 248, 241), 4), qPrintable(describe(at(light, 75, 4))));
        QVERIFY2(near(at(dark, 75, 4), QColor(243, 238, 228), 4), qPrintable(describe(at(dark, 75, 4))));
        QVERIFY2(near(at(dark, 75, 98), QColor(217, 209, 192), 4), qPrintable(describe(at(dark, 75, 98))));
        // The light head has a 1.3-point border along its base; the dark one none.
        QVERIFY2(near(at(light, 75, 99.5), QColor(226, 218, 203), 6), qPrintable(describe(at(light, 75, 99.5))));
        // The base of the dark fill, about (217, 209, 192), is 9 to 11 steps away from the border
        // colour in red, green and blue, so a tolerance of 6 tells the two apart.
        QVERIFY(!near(at(dark, 75, 99.5), QColor(226, 218, 203), 6));
        // The eyes are lit at the shoulder line, 30 % of the height either side of the middle.
        // Drawn finer, so that the pixel sampled lies close to the core's centre.
        for (bool isDark : {false, true}) {
            // At a ratio of 4 the sampled pixel's centre is 0.125 points from the eye's in each
            // direction, instead of 0.5 at a ratio of 1.
            const QImage image = draw(Style::l1(isDark), 100, 4);
            for (double x : {45.0, 105.0})
                QVERIFY2(near(at(image, x, 58), Theme::eyeCore(), 10), qPrintable(describe(at(image, x, 58))));
        }
    }

    void eyeLightsCanBeReplaced() {
        QList<QPointF> centres;
        // Called once for a head, with the point between the eyes: half of 60 and 58 % of 40. The
        // line art does not call it, so the second drawing adds no point. A failed comparison in
        // here leaves only the lambda, and the test goes on.
        BrandMark::setEyeLightsPainter([&](QPainter&, QPointF centre, double height, double scale) {
            centres << centre;
            QCOMPARE(height, 40.0);
            QCOMPARE(scale, 1.0);
        });
        draw(Style::l1(false), 40);
        draw(Style::l4(), 40);
        // The lambda holds a reference to centres, so it has to go before this function returns;
        // otherwise the next l1 head drawn would write to a dead list.
        BrandMark::setEyeLightsPainter(nullptr);
        QCOMPARE(centres, QList<QPointF>{QPointF(30, 23.2)});
    }

    void trayImage() {
        const QImage image = BrandImages::menuBarTemplate(14, 2, Qt::white).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(42, 28));
        QCOMPARE(image.deviceIndependentSize(), QSizeF(21, 14));
        QCOMPARE(at(image, 21 * 0.3, 14 * 0.58).alpha(), 0);
        QCOMPARE(at(image, 21 * 0.7, 14 * 0.58).alpha(), 0);
        QVERIFY(near(at(image, 10.5, 12), QColor(255, 255, 255)));
    }

    // Small reference renderings guard the drawing as a whole. VELMO_UPDATE_GOLDEN=1
    // rewrites them after an intended change.
    void matchesTheReferenceImages_data() {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("file");
        QTest::newRow("l1") << Style::l1(false) << "l1.png";
        QTest::newRow("l1 dark") << Style::l1(true) << "l1-dark.png";
        QTest::newRow("l4") << Style::l4() << "l4.png";
        QTest::newRow("template") << Style::templateMark() << "template.png";
    }
    void matchesTheReferenceImages() {
        QFETCH(Style, style);
        QFETCH(QString, file);
        const QImage image = draw(style, 26, 2);
        const QString path = QStringLiteral(VELMO_SOURCE_DIR "/tests/design/BrandGolden/") + file;
        // Being set is enough: an empty value or 0 also rewrites the file. The test then goes on
        // and compares the drawing with the file just written, so an update run says nothing about
        // whether the drawing is right.
        if (qEnvironmentVariableIsSet("VELMO_UPDATE_GOLDEN")) {
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(image.save(path));
        }
        QImage golden(path);
        QVERIFY2(!golden.isNull(), qPrintable(path));
        golden = golden.convertToFormat(QImage::Format_ARGB32);
        // The sizes are compared first because difference walks over the golden image and would
        // read outside a smaller drawing.
        QCOMPARE(golden.size(), image.size());
        QVERIFY2(difference(golden, image) <= 8, qPrintable(QString::number(difference(golden, image))));
    }

    void qmlItem() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmo.Design
            Item {
                width: 60; height: 40
                BrandMark { objectName: "mark"; markHeight: 26; style: BrandMarkPainter.Template; color: "black" }
            }
        )", QUrl("qrc:/test/BrandMarkTest.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* mark = root->findChild<BrandMarkItem*>("mark");
        QVERIFY(mark);
        QCOMPARE(mark->implicitWidth(), 39.0);
        QCOMPARE(mark->implicitHeight(), 26.0);
        QCOMPARE(mark->mark().style(), Style::templateMark());
        // Accessible is an attached type, found through the imports of a QML context, which is why
        // the mark's own context is passed. The snippet sets no name, so the item has to bring it
        // itself.
        QCOMPARE(QQmlProperty(mark, "Accessible.name", qmlContext(mark)).read().toString(), QString("Velmo"));
    }

    void qmlItemDrawsOffscreen() {
        // This has to come before the first window of the process is constructed. qmlItem makes
        // none, as its root is a plain Item.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmo.Design
            Window {
                width: 39; height: 26; color: "white"; visible: true
                BrandMark { anchors.fill: parent; markHeight: 26; style: BrandMarkPainter.L4; color: "black" }
            }
        )", QUrl("qrc:/test/BrandMarkWindow.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage grab = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!grab.isNull());
        // On a high-density screen the grab has more pixels than the window has points, for
        // example 78 for 39, and coordinates are then scaled by 2. At a factor of 1 the eye dot is
        // read at pixel (11, 15).
        const double sx = grab.width() / 39.0;
        // An eye dot is black, the inside of the head white.
        QVERIFY2(grab.pixelColor(int(39 * 0.3 * sx), int(26 * 0.58 * sx)).lightness() < 60,
                 qPrintable(describe(grab.pixelColor(int(39 * 0.3 * sx), int(26 * 0.58 * sx)))));
        QVERIFY(grab.pixelColor(int(19.5 * sx), int(8 * sx)).lightness() > 200);
    }
};

VELMO_TEST_CLASS(BrandMarkTest)
#include "BrandMarkTest.moc"
