/*
 * Supplies the palette, fonts and animations by name, and turns springs into easing curves that Qt
 * can play. spring() works out how long the motion takes to settle and stores response, damping
 * and that time in a process-wide slot; easing() then picks the plain function that reads the slot
 * back. A slot therefore has to be filled before its curve runs, and two different springs must
 * not share one. Timing and ease-out animations carry their own control points and use no slot.
 */
#include "design/Theme.h"

#include <QPointF>
#include <cmath>
#include <numbers>

#include "design/ScaledFont.h"

namespace velmo {

// ---- Springs -------------------------------------------------------------------------

double ThemeAnimation::springValue(double response, double dampingFraction, double t) {
    if (t <= 0)
        return 0;
    // A unit mass pulled from 0 to 1: stiffness (2π / response)², damping fraction ζ.
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    // Damping of 1 or more uses the critically damped formula, so values above 1 move just like 1.
    // The branch also keeps wd below from being zero, which would be a division by zero.
    if (z >= 1.0) {
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    }
    const double wd = w0 * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
}

double ThemeAnimation::springSettleSeconds(double response, double dampingFraction) {
    double last = 0;
    // The scan goes on past the first sample within 0.001, because an underdamped spring can cross
    // its target and swing out again. Response 0.4 with damping 1 is last outside at 587 ms, so it
    // settles in 0.588 s. A spring still moving at 10 s gets 10.001 s.
    for (int ms = 1; ms <= 10'000; ++ms) {
        const double t = ms / 1000.0;
        if (std::abs(1 - springValue(response, dampingFraction, t)) >= 0.001)
            last = t;
    }
    return last + 0.001;
}

namespace {

struct SpringSlot {
    double response = 0.4;
    double damping = 1.0;
    double settle = 0.6;
};
// QEasingCurve takes a plain function for a custom curve, so each spring curve in use
// has a slot of its own.
std::array<SpringSlot, 4> springSlots;

template <int I>
qreal springCurve(qreal progress) {
    // The spring may still be almost 0.001 off at its settle time, so the end is pinned to exactly
    // 1.
    if (progress >= 1.0)
        return 1.0;
    const SpringSlot& s = springSlots[I];
    return ThemeAnimation::springValue(s.response, s.damping, progress * s.settle);
}

constexpr QEasingCurve::EasingFunction springCurves[] = {springCurve<0>, springCurve<1>, springCurve<2>,
                                                         springCurve<3>};

}  // namespace

ThemeAnimation ThemeAnimation::timing(double x1, double y1, double x2, double y2, double seconds) {
    ThemeAnimation a;
    a.kind_ = Kind::Timing;
    a.points_ = {x1, y1, x2, y2};
    a.seconds_ = seconds;
    return a;
}

ThemeAnimation ThemeAnimation::easeOut(double seconds) {
    ThemeAnimation a;
    a.kind_ = Kind::EaseOut;
    a.points_ = {0, 0, 0.58, 1};  // the standard ease-out curve
    a.seconds_ = seconds;
    return a;
}

ThemeAnimation ThemeAnimation::spring(double response, double dampingFraction, int slot) {
    Q_ASSERT(slot >= 0 && slot < static_cast<int>(springSlots.size()));
    ThemeAnimation a;
    a.kind_ = Kind::Spring;
    a.response_ = response;
    a.damping_ = dampingFraction;
    a.slot_ = slot;
    a.seconds_ = springSettleSeconds(response, dampingFraction);
    // Filling a slot again changes the curve of earlier animations that hold it, though their
    // duration stays the same.
    springSlots[slot] = {response, dampingFraction, a.seconds_};
    return a;
}

double ThemeAnimation::seconds() const { return seconds_; }

int ThemeAnimation::duration() const { return static_cast<int>(std::lround(seconds_ * 1000)); }

QEasingCurve ThemeAnimation::easing() const {
    if (kind_ == Kind::Spring) {
        QEasingCurve curve;
        curve.setCustomType(springCurves[slot_]);
        return curve;
    }
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(points_[0], points_[1]), QPointF(points_[2], points_[3]), QPointF(1, 1));
    return curve;
}

QVariantList ThemeAnimation::bezierCurve() const {
    if (kind_ == Kind::Spring)
        return {};
    return {points_[0], points_[1], points_[2], points_[3], 1.0, 1.0};
}

// ---- Theme ---------------------------------------------------------------------------

QList<QColor> Theme::speakers() {
    static const QList<QColor> palette{QColor(79, 123, 239), QColor(31, 158, 116), QColor(224, 128, 58),
                                       QColor(154, 106, 232), QColor(217, 87, 127), QColor(42, 157, 180)};
    return palette;
}

QColor Theme::speaker(int i) {
    const auto palette = speakers();
    const int n = static_cast<int>(palette.size());
    // The C++ remainder keeps the sign, so adding n lifts negatives: -1 gives 5, the last colour,
    // and 7 gives 1.
    return palette[((i % n) + n) % n];
}

QFont Theme::question() { return ScaledFont::system(13.5, QFont::Medium); }
QFont Theme::answer() { return ScaledFont::system(16, QFont::Medium); }
QFont Theme::answerLarge() { return ScaledFont::system(26, QFont::Medium); }
QFont Theme::chip() { return ScaledFont::system(12.5, QFont::Medium); }
QFont Theme::button() { return ScaledFont::system(13, QFont::DemiBold); }

ThemeAnimation Theme::move() { return ThemeAnimation::timing(0.32, 0.72, 0, 1, 0.42); }
ThemeAnimation Theme::grow() {
    // Static, so the settle scan runs and slot 0 is filled just once; the springs below take slots
    // 1 to 3.
    static const ThemeAnimation a = ThemeAnimation::spring(0.42, 0.78, 0);
    return a;
}
ThemeAnimation Theme::settle() {
    static const ThemeAnimation a = ThemeAnimation::spring(0.4, 1.0, 1);
    return a;
}
ThemeAnimation Theme::snappy() {
    static const ThemeAnimation a = ThemeAnimation::spring(0.26, 1.0, 2);
    return a;
}
ThemeAnimation Theme::glide() {
    static const ThemeAnimation a = ThemeAnimation::spring(0.32, 0.9, 3);
    return a;
}
ThemeAnimation Theme::enter() { return ThemeAnimation::timing(0.16, 1, 0.3, 1, 0.24); }
ThemeAnimation Theme::peek() { return ThemeAnimation::easeOut(0.18); }
ThemeAnimation Theme::vanish() { return ThemeAnimation::easeOut(0.12); }
ThemeAnimation Theme::exit() { return ThemeAnimation::timing(0.7, 0, 0.84, 0, 0.18); }
ThemeAnimation Theme::fast() { return ThemeAnimation::easeOut(0.14); }
ThemeAnimation Theme::swap() { return ThemeAnimation::easeOut(0.07); }
ThemeAnimation Theme::reduced() { return ThemeAnimation::easeOut(0.12); }

}  // namespace velmo
