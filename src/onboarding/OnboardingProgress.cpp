/*
 * Turns the guide's progress into a JSON object and back. Reading is all or nothing: small readers
 * check each value's type and return nothing on a mismatch, and fromJson passes that on instead of
 * falling back to a default. What toJson writes, fromJson reads back as an equal value, with unset
 * optionals staying unset.
 */
#include "onboarding/OnboardingProgress.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

QJsonArray strings(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();  // a steady file, although no reader relies on the order
    return QJsonArray::fromStringList(list);
}

// JSON has a single number type, so whole numbers are told by floor: 2.0 gives 2, while 2.5 and
// the string "2" give nothing.
std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<OnboardingStep> stepOf(const QJsonValue& v) {
    const auto raw = integer(v);
    return raw ? OnboardingSteps::fromRaw(*raw) : std::nullopt;
}

// One item that is not a string voids the whole set, while repeated strings merge. A missing key
// arrives as undefined, which is not an array, so it gives nothing too.
std::optional<QSet<QString>> stringSet(const QJsonValue& v) {
    if (!v.isArray())
        return std::nullopt;
    QSet<QString> out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.insert(item.toString());
    }
    return out;
}

}  // namespace

QJsonObject OnboardingProgress::toJson() const {
    QJsonArray skippedRaw;
    // The set iterates by walk position, not by number, so account and sources are written as 6,
    // 1.
    for (OnboardingStep s : skipped)
        skippedRaw.append(OnboardingSteps::rawValue(s));
    QJsonObject o{{QStringLiteral("step"), OnboardingSteps::rawValue(step)},
                  {QStringLiteral("finished"), finished},
                  {QStringLiteral("skipped"), skippedRaw},
                  {QStringLiteral("notify"), strings(notify)},
                  {QStringLiteral("callAudioLater"), callAudioLater}};
    // An empty set is still written, as [], which keeps it distinct from one that was never set.
    if (dismissed)
        o.insert(QStringLiteral("dismissed"), strings(*dismissed));
    if (counted)
        o.insert(QStringLiteral("counted"), *counted);
    return o;
}

std::optional<OnboardingProgress> OnboardingProgress::fromJson(const QJsonObject& o) {
    OnboardingProgress p;
    const auto step = stepOf(o.value(QStringLiteral("step")));
    const QJsonValue finished = o.value(QStringLiteral("finished"));
    const QJsonValue skipped = o.value(QStringLiteral("skipped"));
    const auto notify = stringSet(o.value(QStringLiteral("notify")));
    const QJsonValue later = o.value(QStringLiteral("callAudioLater"));
    // value() returns undefined for a missing key, which fails these type tests, so absence and a
    // wrong type end alike.
    if (!step || !finished.isBool() || !skipped.isArray() || !notify || !later.isBool())
        return std::nullopt;
    p.step = *step;
    p.finished = finished.toBool();
    for (const QJsonValue& item : skipped.toArray()) {
        const auto s = stepOf(item);
        // A single unknown step discards the whole document; repeated steps merge in the set.
        if (!s)
            return std::nullopt;
        p.skipped.insert(*s);
    }
    p.notify = *notify;
    p.callAudioLater = later.toBool();
    // The optional keys: missing or null means absent, anything else must have its type.
    const QJsonValue dismissed = o.value(QStringLiteral("dismissed"));
    if (!dismissed.isUndefined() && !dismissed.isNull()) {
        auto set = stringSet(dismissed);
        if (!set)
            return std::nullopt;
        p.dismissed = std::move(*set);
    }
    const QJsonValue counted = o.value(QStringLiteral("counted"));
    if (!counted.isUndefined() && !counted.isNull()) {
        if (!counted.isBool())
            return std::nullopt;
        p.counted = counted.toBool();
    }
    return p;
}

}  // namespace velmo
