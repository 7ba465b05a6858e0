#include "platform/Endpoints.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "platform/BoundedFile.h"
#include "platform/BuildInfo.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

static std::mutex bundleMutex;
static std::optional<QJsonObject> bundleCache;

namespace {

// Far above any real bundle file; keeps a stray big file from filling memory.
constexpr qint64 kMaxBundleBytes = 1 << 20;

std::optional<QJsonObject> readObject(const QString& path, bool missingIsFine) {
    try {
        const std::optional<QByteArray> bytes = BoundedFile::read(path, kMaxBundleBytes);
        if (!bytes) {
            if (!missingIsFine)
                Log::info(QStringLiteral("bundle info: %1 is missing").arg(path));
            return std::nullopt;
        }
        return json::parseObject(*bytes);
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("bundle info: %1 not read (%2); it changes nothing").arg(path, e.description));
    } catch (const json::JsonError& e) {
        Log::info(QStringLiteral("bundle info: %1 is not a JSON object (%2); it changes nothing").arg(path, e.message()));
    }
    return std::nullopt;
}

}  // namespace

QStringList Endpoints::overlayFiles() {
    return {QStringLiteral("/etc/velmo/bundle.json"), Paths::configDir() + QStringLiteral("/bundle.json")};
}

QJsonObject Endpoints::merged(QJsonObject base, const QJsonObject& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        const QJsonValue held = base.value(it.key());
        if (held.isObject() && it.value().isObject())
            base.insert(it.key(), merged(held.toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

QJsonObject Endpoints::load(const QString& basePath, const QStringList& overlays) {
    QJsonObject doc;
    // The embedded resource is no outside file: Qt's own reader.
    QFile file(basePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::info(QStringLiteral("bundle info: cannot read %1").arg(basePath));
    } else {
        try {
            doc = json::parseObject(file.readAll());
        } catch (const json::JsonError& e) {
            Log::info(QStringLiteral("bundle info: unreadable (%1)").arg(e.message()));
        }
    }
    for (const QString& path : overlays)
        if (const std::optional<QJsonObject> over = readObject(path, true))
            doc = merged(doc, *over);
    return doc;
}

static QJsonObject loadBundleInfo() {
    const QString replaced = qEnvironmentVariable("VELMO_BUNDLE_INFO");
    if (!replaced.isEmpty())
        return readObject(replaced, false).value_or(QJsonObject());
    return Endpoints::load(QStringLiteral(":/platform/bundle-info.json"), Endpoints::overlayFiles());
}

QJsonObject Endpoints::bundleInfo() {
    std::lock_guard lock(bundleMutex);
    if (!bundleCache)
        bundleCache = loadBundleInfo();
    return *bundleCache;
}

void Endpoints::reload() {
    std::lock_guard lock(bundleMutex);
    bundleCache.reset();
}

QString Endpoints::version() { return QStringLiteral(VELMO_VERSION); }

QString Endpoints::bundleString(const QString& key) { return bundleInfo().value(key).toString(); }

QString Endpoints::overrideVariable(const QString& name) {
    QString upper = name.toUpper();
    upper.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral("VELMO_%1_URL").arg(upper);
}

QUrl Endpoints::url(const QString& name) {
    const QString overridden = qEnvironmentVariable(overrideVariable(name).toLatin1().constData());
    if (!overridden.isEmpty())
        return QUrl(overridden);
    return QUrl(bundleInfo().value(QStringLiteral("endpoints")).toObject().value(name).toString());
}

QUrl Endpoints::aiService() {
    // The address the engine is handed for the user's own key (the bundle's, or this run's
    // override); without one the engine uses its built-in public host.
    const QUrl named = url(QStringLiteral("openrouter-direct"));
    if (!named.isEmpty())
        return named;
    return QUrl(QStringLiteral("https://openrouter.ai/api/v1"));
}

}  // namespace velmo
