/*
 * Snaps any number to one of the eight text-size steps and keeps the current step in line with a
 * value in user defaults. follow() binds to a store, reads it at once and refreshes when the
 * watched key changes; percent(), larger() and smaller() start from nearest().
 */
#include "design/TextScale.h"

#include <QJSEngine>

#include <cmath>

#include "platform/UserDefaults.h"

namespace velmo {

double TextScale::nearest(double x) {
    if (std::isnan(x))
        return 1.0;
    double best = steps.front();
    // The strict comparison keeps the earlier step at equal distance. 1.07 is 0.03 from 1.1 and
    // 0.07 from 1.0, so it gives 1.1.
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (std::abs(steps[i] - x) < std::abs(best - x))
            best = steps[i];
    return best;
}

QString TextScale::percent(double x) {
    return QString::number(static_cast<long long>(std::round(nearest(x) * 100.0))) + QLatin1Char('%');
}

double TextScale::larger(double x) {
    const double from = nearest(x);
    for (double step : steps)
        if (step > from + 0.001)
            return step;
    return steps.back();
}

double TextScale::smaller(double x) {
    const double from = nearest(x);
    double result = steps.front();
    for (double step : steps)
        if (step < from - 0.001)
            result = step;
    return result;
}

double TextScale::stored(const UserDefaults& defaults) {
    const auto v = defaults.doubleValue(key);
    return v && std::isfinite(*v) ? *v : 1.0;
}

TextScale* TextScale::create(QQmlEngine*, QJSEngine*) {
    // Lives as long as the process, like the engines that use it.
    static auto* instance = new TextScale(nullptr);
    // Without this a QML engine could delete the instance that other engines still share.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

TextScale::TextScale(UserDefaults* defaults, QObject* parent) : QObject(parent) { follow(defaults); }

void TextScale::follow(UserDefaults* defaults) {
    if (defaults_)
        disconnect(defaults_, nullptr, this, nullptr);
    defaults_ = defaults ? defaults : &UserDefaults::standard();
    refresh();
    connect(defaults_, &UserDefaults::changed, this, [this](const QString& changed) {
        if (changed == key)
            refresh();
    });
}

void TextScale::refresh() {
    const double next = nearest(stored(*defaults_));
    // A stored 1.0 changed to 1.02 is still step 1.0, so no signal goes out.
    if (next == scale_)
        return;
    scale_ = next;
    emit scaleChanged();
}

}  // namespace velmo
