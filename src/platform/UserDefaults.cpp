#include "platform/UserDefaults.h"

#include <QFile>
#include <cmath>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

UserDefaults::UserDefaults(QString filePath, QObject* parent) : QObject(parent), path_(std::move(filePath)) {
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::info(QStringLiteral("defaults: cannot read %1").arg(path_));
        return;
    }
    try {
        values_ = json::parseObject(file.readAll());
    } catch (const json::JsonError& e) {
        // Keep the damaged file for inspection instead of overwriting it with the next change.
        file.close();
        const QString aside = path_ + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(path_, aside);
        Log::info(QStringLiteral("defaults: unreadable file set aside (%1)").arg(e.message()));
    }
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = new UserDefaults(Paths::defaultsFile());
    return *defaults;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> UserDefaults::intValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isDouble())
        return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void UserDefaults::set(const QString& key, const QJsonValue& value) {
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    auto it = values_.constFind(key);
    if (it != values_.constEnd() && *it == value)
        return;
    values_.insert(key, value);
    save();
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    if (!values_.contains(key))
        return;
    values_.remove(key);
    save();
    emit changed(key);
}

void UserDefaults::save() {
    try {
        json::writeFileAtomic(path_, json::encode(values_));
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("defaults: cannot save (%1)").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace velmo
