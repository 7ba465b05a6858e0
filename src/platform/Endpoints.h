#pragma once
// Bundle information and every outside address. The bundle information is an embedded
// JSON resource (version from the build); VELMO_BUNDLE_INFO=path replaces it. Each
// address has a built-in default and can be overridden by VELMO_<NAME>_URL, where NAME
// is the address's name in upper case with "-" written "_" (e.g. VELMO_AI_PROXY_URL).
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace velmo {

class Endpoints {
public:
    // The bundle information document (without "version", which is the build's).
    static QJsonObject bundleInfo();
    static QString version();
    // A top-level string of the bundle information ("" when absent).
    static QString bundleString(const QString& key);
    // The address called `name` ("account", "ai-proxy", "models", ...). Empty when unknown.
    static QUrl url(const QString& name);
    // The environment variable that overrides `name`.
    static QString overrideVariable(const QString& name);
    // Drops the cached bundle information (tests that change VELMO_BUNDLE_INFO).
    static void reload();
};

}  // namespace velmo
