#include "app/LaunchProgress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "platform/UserDefaults.h"

namespace velmo::LaunchProgress {

namespace {

constexpr int lastStep = 6;  // steps are numbered 0...6

bool isStep(const QJsonValue& v) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::floor(d) == d && d >= 0 && d <= lastStep;
}

bool allOf(const QJsonValue& v, bool (*ok)(const QJsonValue&)) {
    if (!v.isArray())
        return false;
    for (const QJsonValue& item : v.toArray())
        if (!ok(item))
            return false;
    return true;
}

bool isString(const QJsonValue& v) { return v.isString(); }

}  // namespace

std::optional<bool> finished(const QJsonValue& stored) {
    // Stored as the JSON object itself; the same object written as text is accepted too.
    QJsonObject o;
    if (stored.isObject()) {
        o = stored.toObject();
    } else if (stored.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (!doc.isObject())
            return std::nullopt;
        o = doc.object();
    } else {
        return std::nullopt;
    }
    const QJsonValue finishedValue = o.value(QStringLiteral("finished"));
    if (!isStep(o.value(QStringLiteral("step"))) || !finishedValue.isBool() ||
        !allOf(o.value(QStringLiteral("skipped")), isStep) || !allOf(o.value(QStringLiteral("notify")), isString) ||
        !o.value(QStringLiteral("callAudioLater")).isBool())
        return std::nullopt;
    // The two optional keys may be left out, but not hold the wrong type.
    const QJsonValue dismissed = o.value(QStringLiteral("dismissed"));
    if (!dismissed.isUndefined() && !dismissed.isNull() && !allOf(dismissed, isString))
        return std::nullopt;
    const QJsonValue counted = o.value(QStringLiteral("counted"));
    if (!counted.isUndefined() && !counted.isNull() && !counted.isBool())
        return std::nullopt;
    return finishedValue.toBool();
}

std::optional<bool> finished(const UserDefaults& defaults) {
    return finished(defaults.value(QStringLiteral("onboarding.progress")));
}

}  // namespace velmo::LaunchProgress
