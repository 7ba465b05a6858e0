#include "platform/Endpoints.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "platform/BuildInfo.h"
#include "platform/Json.h"
#include "platform/Log.h"

namespace velmo {

static std::mutex bundleMutex;
static std::optional<QJsonObject> bundleCache;

static QJsonObject loadBundleInfo() {
    QString path = qEnvironmentVariable("VELMO_BUNDLE_INFO");
    if (path.isEmpty())
        path = QStringLiteral(":/platform/bundle-info.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::info(QStringLiteral("bundle info: cannot read %1").arg(path));
        return {};
    }
    try {
        return json::parseObject(file.readAll());
    } catch (const json::JsonError& e) {
        Log::info(QStringLiteral("bundle info: unreadable (%1)").arg(e.message()));
        return {};
    }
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

}  // namespace velmo
