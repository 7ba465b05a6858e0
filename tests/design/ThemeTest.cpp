/*
 * Pins the colours, fonts and animations of Theme, the way Motion combines its two switches, and
 * what QML sees of them. Tables feed the tests for speaker colours, animations and reduced motion.
 * Contrast is judged by painting one translucent colour over another and reading the pixel back.
 * The last test loads a small QML item that copies design values into its properties and compares
 * them with the C++ side, which needs the design types registered first.
 */
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "design/DesignTypes.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Paints one pixel with top over below and reads it back, which gives the colour seen where a
// translucent colour lies on another. The painter is ended first, so that the drawing is complete
// when the pixel is read.
QColor over(const QColor& top, const QColor& below) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(below);
    QPainter p(&image);
    p.fillRect(0, 0, 1, 1, top);
    p.end();
    return image.pixelColor(0, 0);
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerDesignTypes(); }

    void speakerPalette_data() {
        QTest::addColumn<int>("speaker");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("0") << 0 << QColor(79, 123, 239);
        QTest::newRow("1") << 1 << QColor(31, 158, 116);
        QTest::newRow("5") << 5 << QColor(42, 157, 180);
        QTest::newRow("6 wraps to 0") << 6 << QColor(79, 123, 239);
        QTest::newRow("7 wraps to 1") << 7 << QColor(31, 158, 116);
        // In C++ a remainder keeps the sign of the dividend, so -1 % 6 is -1 and no valid index.
        // Adding 6 and taking the remainder again gives 5, the last colour. In the same way -6
        // gives 0 and -7 gives 5.
        QTest::newRow("-1 is the last") << -1 << QColor(42, 157, 180);
        QTest::newRow("-6 is the first") << -6 << QColor(79, 123, 239);
        QTest::newRow("-7") << -7 << QColor(42, 157, 180);
        // The smallest int has no positive counterpart, so wrapping by negating the number would
        // overflow here. Its remainder is -2, which makes the expected index 4.
        QTest::newRow("int min") << std::numeric_limits<int>::min() << Theme::speakers()[((std::numeric_limits<int>::min() % 6) + 6) % 6];
    }
    void speakerPalette() {
        QFETCH(int, speaker);
        QFETCH(QColor, colour);
        QCOMPARE(Theme::speaker(speaker), colour);
        QCOMPARE(Theme::speakers().size(), 6);
    }

    void inkGrades() {
        QCOMPARE(Theme::ink(), QColor(11, 11, 12));
        // rgb() leaves the opacity out, so this compares the colour alone. The alpha checks that
        // follow use the 0 to 255 range: 0.66 * 255 rounds to 168.
        QCOMPARE(Theme::ink2().rgb(), Theme::ink().rgb());  // the same ink, graded by opacity
        QCOMPARE(Theme::ink2().alpha(), qRound(0.66 * 255));
        QCOMPARE(Theme::ink3().alpha(), qRound(0.5 * 255));
        QCOMPARE(Theme::ink4().alpha(), qRound(0.3 * 255));
        QCOMPARE(Theme::hairline(), Theme::fillHover());
        QCOMPARE(Theme::paper(), Theme::knob());
        QCOMPARE(Theme::paper(), Theme::onStrong());
        QCOMPARE(Theme::live(), QColor(0x1F, 0xB8, 0x5A));
        QCOMPARE(Theme::warn(), QColor(0xE5, 0x48, 0x4D));
        QCOMPARE(Theme::scrim().rgba(), qRgba(0, 0, 0, qRound(0.28 * 255)));
        // Laid over fill, fillHover is visibly darker than fill alone on paper.
        const QColor fillAlone = over(Theme::fill(), Theme::paper());
        const QColor hovered = over(Theme::fillHover(), fillAlone);
        QVERIFY(hovered.lightness() < fillAlone.lightness() - 10);
        // Ink at an opacity darkens a coloured background instead of greying it.
        const QColor onGreen = over(Theme::ink3(), Theme::live());
        // An opaque grey would come out with green equal to red and fail here.
        QVERIFY(onGreen.green() > onGreen.red() + 40);
    }

    void fixedFontsAreNotScaled() {
        // Points times 96 / 72 are pixels at 96 dpi, so 13.5 pixels stand for 10.125 points.
        QCOMPARE(Theme::question().pointSizeF() * 96 / 72, 13.5);
        QCOMPARE(Theme::question().weight(), QFont::Medium);
        QCOMPARE(Theme::answerLarge().pointSizeF() * 96 / 72, 26.0);
        QCOMPARE(Theme::chip().pointSizeF() * 96 / 72, 12.5);
        QCOMPARE(Theme::button().weight(), QFont::DemiBold);
    }

    void animations_data() {
        QTest::addColumn<ThemeAnimation>("animation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("duration");  // ms; springs: within 30 % of this
        QTest::newRow("move") << Theme::move() << int(ThemeAnimation::Kind::Timing) << 420;
        QTest::newRow("enter") << Theme::enter() << int(ThemeAnimation::Kind::Timing) << 240;
        QTest::newRow("exit") << Theme::exit() << int(ThemeAnimation::Kind::Timing) << 180;
        QTest::newRow("peek") << Theme::peek() << int(ThemeAnimation::Kind::EaseOut) << 180;
        QTest::newRow("vanish") << Theme::vanish() << int(ThemeAnimation::Kind::EaseOut) << 120;
        QTest::newRow("fast") << Theme::fast() << int(ThemeAnimation::Kind::EaseOut) << 140;
        QTest::newRow("swap") << Theme::swap() << int(ThemeAnimation::Kind::EaseOut) << 70;
        QTest::newRow("reduced") << Theme::reduced() << int(ThemeAnimation::Kind::EaseOut) << 120;
        QTest::newRow("grow") << Theme::grow() << int(ThemeAnimation::Kind::Spring) << 620;
        QTest::newRow("settle") << Theme::settle() << int(ThemeAnimation::Kind::Spring) << 590;
        QTest::newRow("snappy") << Theme::snappy() << int(ThemeAnimation::Kind::Spring) << 380;
        QTest::newRow("glide") << Theme::glide() << int(ThemeAnimation::Kind::Spring) << 430;
    }
    void animations() {
        QFETCH(ThemeAnimation, animation);
        QFETCH(int, kind);
        QFETCH(int, duration);
        QCOMPARE(int(animation.kind()), kind);
        // Springs are compared loosely: an expected 620 accepts lengths between 434 and 806 ms.
        // The other kinds must match exactly.
        if (animation.kind() == ThemeAnimation::Kind::Spring)
            QVERIFY2(std::abs(animation.duration() - duration) < duration * 0.3, qPrintable(QString::number(animation.duration())));
        else
            QCOMPARE(animation.duration(), duration);
        const QEasingCurve curve = animation.easing();
        // A curve has to begin at 0 and end at 1, or the animated value would jump at the start or
        // the finish. This holds for grow too, although it passes 1 on the way.
        QCOMPARE(curve.valueForProgress(0), 0.0);
        QCOMPARE(curve.valueForProgress(1), 1.0);
        // Everything here starts quickly except exit, which starts slowly.
        const double early = curve.valueForProgress(0.25);
        // The row's name selects the check, so renaming exit or move in the table changes what is
        // tested. A linear curve would give 0.25 at this point; exit must lie below that, move is
        // held to neither side, and the other rows must lie above.
        if (QString(QTest::currentDataTag()) == "exit")
            QVERIFY(early < 0.25);
        else if (QString(QTest::currentDataTag()) != "move")
            QVERIFY2(early > 0.25, qPrintable(QString::number(early)));
    }

    void springsOvershootOnlyWhenUnderdamped() {
        // Samples the curve at 1001 evenly spaced points and returns the highest value, so a
        // result above 1 means overshoot.
        auto peak = [](const ThemeAnimation& a) {
            double top = 0;
            for (int i = 0; i <= 1000; ++i)
                top = std::max(top, a.easing().valueForProgress(i / 1000.0));
            return top;
        };
        // A spring with a damping ratio of 0.78 overshoots by exp(-pi * 0.78 / sqrt(1 - 0.78 *
        // 0.78)), about 2 %, so a peak near 1.02 clears this limit.
        QVERIFY(peak(Theme::grow()) > 1.01);  // damping 0.78
        QVERIFY(peak(Theme::settle()) <= 1.0);
        QVERIFY(peak(Theme::snappy()) <= 1.0);
        QCOMPARE(ThemeAnimation::springValue(0.4, 1.0, 0), 0.0);
        // After the length of settle this spring has less than a thousandth of the way left, so
        // stopping there skips almost nothing.
        QVERIFY(std::abs(1 - ThemeAnimation::springValue(0.4, 1.0, Theme::settle().seconds())) < 0.001);
    }

    void reducedMotion_data() {
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("reduces");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("flag only") << false << true << true;
        QTest::newRow("desktop only") << true << false << true;
        QTest::newRow("both") << true << true << true;
    }
    void reducedMotion() {
        QFETCH(bool, system);
        QFETCH(bool, forced);
        QFETCH(bool, reduces);
        Motion motion(nullptr);
        motion.setSystemReducesMotion(system);
        motion.setForcedReduceMotion(forced);
        QCOMPARE(motion.reducesMotion(), reduces);
        // Either switch alone is enough to reduce motion. pick then gives an animation of 120 ms,
        // the length of Theme::reduced, and otherwise one as long as the animation passed in.
        QCOMPARE(Theme::pick(Theme::snappy(), motion.reducesMotion()).duration(),
                 reduces ? 120 : Theme::snappy().duration());
    }

    void qmlSeesTheDesignValues() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmo.Design
            Item {
                property color ink: Theme.ink
                property color speaker7: Theme.speaker(7)
                property int snappy: Theme.snappy.duration
                property int reducedDuration: Theme.pick(Theme.glide, true).duration
                property real scale: TextScale.scale
                property string label: TextScale.percentLabel(1.45)
                property font body: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, 1.2)
                property bool reduces: Motion.reducesMotion
                NumberAnimation on opacity {
                    objectName: "anim"; running: false; from: 0; to: 1
                    duration: Theme.grow.duration; easing: Theme.grow.easing
                }
            }
        )", QUrl("qrc:/test/ThemeTest.qml"));
        // The caller owns what create() returns. Declared after the engine and the component, root
        // is destroyed before them.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("ink").value<QColor>(), Theme::ink());
        QCOMPARE(root->property("speaker7").value<QColor>(), QColor(31, 158, 116));
        QCOMPARE(root->property("snappy").toInt(), Theme::snappy().duration());
        QCOMPARE(root->property("reducedDuration").toInt(), 120);
        QCOMPARE(root->property("scale").toDouble(), 1.0);
        QCOMPARE(root->property("label").toString(), QString("145%"));
        const QFont body = root->property("body").value<QFont>();
        QCOMPARE(body.weight(), QFont::DemiBold);
        QCOMPARE(body.pointSizeF() * 96 / 72, 15.6);
        QCOMPARE(root->property("reduces").toBool(), false);
        QObject* anim = root->findChild<QObject*>("anim");
        QVERIFY(anim);
        const QEasingCurve easing = anim->property("easing").value<QEasingCurve>();
        // Compared halfway, because the ends are 0 and 1 for every curve in the animations table
        // and could not tell grow from another.
        QCOMPARE(easing.valueForProgress(0.5), Theme::grow().easing().valueForProgress(0.5));
    }
};

VELMO_TEST_CLASS(ThemeTest)
#include "ThemeTest.moc"
