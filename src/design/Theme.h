#pragma once
// Every colour, fixed font and animation of the product, by name, and the six-colour
// speaker palette. Light appearance only. Colours derived from `ink` are ink at an
// opacity, laid over whatever is behind them.
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <array>

namespace velmo {

// One named animation: a cubic timing curve, an ease-out, or a spring given by response
// and damping fraction. QML uses `duration` (ms) and `easing`; springs are turned into an
// easing curve over the time they take to settle.
class ThemeAnimation {
    Q_GADGET
    QML_VALUE_TYPE(themeAnimation)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing READ easing CONSTANT)
    Q_PROPERTY(QVariantList bezierCurve READ bezierCurve CONSTANT)
    Q_PROPERTY(double response READ response CONSTANT)
    Q_PROPERTY(double dampingFraction READ dampingFraction CONSTANT)
public:
    enum class Kind { Timing, EaseOut, Spring };
    Q_ENUM(Kind)

    ThemeAnimation() = default;
    static ThemeAnimation timing(double x1, double y1, double x2, double y2, double seconds);
    static ThemeAnimation easeOut(double seconds);
    // `slot` picks one of the few spring curves the process can hold (0 .. 3).
    static ThemeAnimation spring(double response, double dampingFraction, int slot);

    Kind kind() const { return kind_; }
    int duration() const;  // milliseconds
    double seconds() const;
    QEasingCurve easing() const;
    QVariantList bezierCurve() const;  // timing and ease-out: [x1, y1, x2, y2, 1, 1]
    std::array<double, 4> controlPoints() const { return points_; }
    double response() const { return response_; }
    double dampingFraction() const { return damping_; }

    // Spring position (0 → 1) after `t` seconds, and the time it takes to stay within
    // 0.001 of its target.
    static double springValue(double response, double dampingFraction, double t);
    static double springSettleSeconds(double response, double dampingFraction);

private:
    Kind kind_ = Kind::EaseOut;
    std::array<double, 4> points_{0, 0, 0.58, 1};
    double seconds_ = 0.12;
    double response_ = 0;
    double damping_ = 0;
    int slot_ = -1;
};

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor ink2 READ ink2 CONSTANT)
    Q_PROPERTY(QColor ink3 READ ink3 CONSTANT)
    Q_PROPERTY(QColor ink4 READ ink4 CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor fill READ fill CONSTANT)
    Q_PROPERTY(QColor fillHover READ fillHover CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor live READ live CONSTANT)
    Q_PROPERTY(QColor warn READ warn CONSTANT)
    Q_PROPERTY(QColor settingsSidebar READ settingsSidebar CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor modalShadow READ modalShadow CONSTANT)
    Q_PROPERTY(QColor knob READ knob CONSTANT)
    Q_PROPERTY(QColor knobShadow READ knobShadow CONSTANT)
    Q_PROPERTY(QColor cardShadow READ cardShadow CONSTANT)
    Q_PROPERTY(QColor onStrong READ onStrong CONSTANT)
    Q_PROPERTY(QColor eyeGlow READ eyeGlow CONSTANT)
    Q_PROPERTY(QColor eyeCore READ eyeCore CONSTANT)
    Q_PROPERTY(QColor eyeError READ eyeError CONSTANT)
    Q_PROPERTY(QList<QColor> speakers READ speakers CONSTANT)

    Q_PROPERTY(QFont question READ question CONSTANT)
    Q_PROPERTY(QFont answer READ answer CONSTANT)
    Q_PROPERTY(QFont answerLarge READ answerLarge CONSTANT)
    Q_PROPERTY(QFont chip READ chip CONSTANT)
    Q_PROPERTY(QFont button READ button CONSTANT)

    Q_PROPERTY(velmo::ThemeAnimation move READ move CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation grow READ grow CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation settle READ settle CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation snappy READ snappy CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation glide READ glide CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation enter READ enter CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation peek READ peek CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation vanish READ vanish CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation exit READ exit CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation fast READ fast CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation swap READ swap CONSTANT)
    Q_PROPERTY(velmo::ThemeAnimation reduced READ reduced CONSTANT)
public:
    using QObject::QObject;

    static QColor ink() { return QColor(11, 11, 12); }
    static QColor ink2() { return inkAt(0.66); }
    static QColor ink3() { return inkAt(0.5); }
    static QColor ink4() { return inkAt(0.3); }
    static QColor hairline() { return inkAt(0.08); }
    static QColor fill() { return inkAt(0.05); }
    static QColor fillHover() { return inkAt(0.08); }
    static QColor paper() { return QColor(255, 255, 255); }
    static QColor live() { return QColor(31, 184, 90); }
    static QColor warn() { return QColor(229, 72, 77); }
    static QColor settingsSidebar() { return QColor(248, 248, 247); }
    static QColor scrim() { return blackAt(0.28); }
    static QColor modalShadow() { return blackAt(0.18); }
    static QColor knob() { return paper(); }
    static QColor knobShadow() { return blackAt(0.18); }
    static QColor cardShadow() { return blackAt(0.03); }
    static QColor onStrong() { return paper(); }
    static QColor eyeGlow() { return QColor(255, 198, 84); }
    static QColor eyeCore() { return QColor(255, 246, 216); }
    static QColor eyeError() { return QColor(232, 132, 106); }

    static QList<QColor> speakers();
    // The palette colour of speaker `i`; every integer maps, six apart share a colour.
    Q_INVOKABLE static QColor speaker(int i);

    static QFont question();
    static QFont answer();
    static QFont answerLarge();
    static QFont chip();
    static QFont button();

    static ThemeAnimation move();
    static ThemeAnimation grow();
    static ThemeAnimation settle();
    static ThemeAnimation snappy();
    static ThemeAnimation glide();
    static ThemeAnimation enter();
    static ThemeAnimation peek();
    static ThemeAnimation vanish();
    static ThemeAnimation exit();
    static ThemeAnimation fast();
    static ThemeAnimation swap();
    static ThemeAnimation reduced();

    // `normal`, or `reduced` while motion is reduced.
    Q_INVOKABLE static velmo::ThemeAnimation pick(const velmo::ThemeAnimation& normal, bool reducesMotion) {
        return reducesMotion ? reduced() : normal;
    }

private:
    static QColor inkAt(double opacity) {
        QColor c = ink();
        c.setAlphaF(static_cast<float>(opacity));
        return c;
    }
    static QColor blackAt(double opacity) {
        QColor c(0, 0, 0);
        c.setAlphaF(static_cast<float>(opacity));
        return c;
    }
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::ThemeAnimation)
