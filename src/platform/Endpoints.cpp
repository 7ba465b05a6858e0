#include "platform/Endpoints.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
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

static QString overridden(const QString& name) {
    return qEnvironmentVariable(Endpoints::overrideVariable(name).toLatin1().constData());
}

static QJsonObject loadBundleInfo() {
    const QString replaced = qEnvironmentVariable("VELMO_BUNDLE_INFO");
    const QJsonObject doc = !replaced.isEmpty()
                                ? readObject(replaced, false).value_or(QJsonObject())
                                : Endpoints::load(QStringLiteral(":/platform/bundle-info.json"), Endpoints::overlayFiles());
    // An address that cannot be used is said once here, where whoever wrote it looks.
    const QJsonObject endpoints = doc.value(QStringLiteral("endpoints")).toObject();
    for (const QString& line : Endpoints::refusals([&](const QString& name) {
             const QString given = overridden(name);
             return given.isEmpty() ? endpoints.value(name).toString() : given;
         }))
        Log::info(line);
    return doc;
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
    const QString given = overridden(name);
    if (!given.isEmpty())
        return QUrl(given);
    return QUrl(bundleInfo().value(QStringLiteral("endpoints")).toObject().value(name).toString());
}

QString Endpoints::written(const QString& name) {
    const QString given = overridden(name).trimmed();
    if (!given.isEmpty())
        return given;
    return bundleInfo().value(QStringLiteral("endpoints")).toObject().value(name).toString().trimmed();
}

QString Endpoints::aiServiceText() {
    // The address the engine is handed for the user's own key (the bundle's, or this run's
    // override); without one the engine uses its built-in public host.
    const QString named = written(QStringLiteral("openrouter-direct"));
    return named.isEmpty() ? QStringLiteral("https://openrouter.ai/api/v1") : named;
}

QUrl Endpoints::aiService() { return QUrl(aiServiceText(), QUrl::StrictMode); }

bool Endpoints::usable(const QUrl& url) {
    const bool secure = url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool local = url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
    return url.isValid() && (secure || local) && url.userInfo().isEmpty();
}

Endpoints::AddressProblem Endpoints::keyAddressProblem(const QString& textIn) {
    // Read character by character, as the engine reads it, so that both refuse the same.
    const QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return AddressProblem::malformed;
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        static const QRegularExpression letters(QStringLiteral("^[a-z0-9+.-]+$"));
        return letters.match(scheme).hasMatch() ? AddressProblem::notHttps : AddressProblem::malformed;
    }
    const qsizetype rest = schemeEnd + 3;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), rest);
    const QString hostPort = text.mid(rest, slash < 0 ? -1 : slash - rest);
    if (hostPort.isEmpty() || hostPort.contains(QLatin1Char('@')))
        return AddressProblem::malformed;
    QString host;
    QString port;
    bool portNamed = false;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return AddressProblem::malformed;
        host = hostPort.mid(1, close - 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol || host.contains(QLatin1Char('%')))
            return AddressProblem::malformed;
        if (close + 1 < hostPort.size()) {
            if (hostPort.at(close + 1) != QLatin1Char(':'))
                return AddressProblem::malformed;
            portNamed = true;
            port = hostPort.mid(close + 2);
        }
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        host = hostPort.left(colon);
        if (colon >= 0) {
            portNamed = true;
            port = hostPort.mid(colon + 1);
        }
        static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._-]*$"));
        if (!hostName.match(host).hasMatch())
            return AddressProblem::malformed;
    }
    if (host.isEmpty())
        return AddressProblem::malformed;
    if (portNamed) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535)
            return AddressProblem::malformed;
    }
    if (scheme == QLatin1String("https"))
        return AddressProblem::none;
    // Compared as a parsed address: "127.example.com" is a name anyone can point anywhere.
    const QHostAddress address(host);
    const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                       (!address.isNull() && address.isLoopback());
    return local ? AddressProblem::none : AddressProblem::notHttps;
}

bool Endpoints::mayCarryKey(const QUrl& url) {
    return url.isValid() && keyAddressProblem(url.toString()) == AddressProblem::none;
}

QString Endpoints::shownAddress(const QString& textIn) {
    QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype rest = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = text.indexOf(QLatin1Char('/'), rest);
    if (end < 0)
        end = text.size();
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at >= rest)
        text.remove(rest, at + 1 - rest);
    // Nor what follows the path: a query may hold a key.
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")), rest);
    if (cut >= 0)
        text.truncate(cut);
    while (text.endsWith(QLatin1Char('/')) && text.size() > rest)
        text.chop(1);
    return text;
}

QString Endpoints::serviceName(const QUrl& service) {
    if (!mayCarryKey(service))
        return {};
    if (service.host() == QLatin1String("openrouter.ai"))
        return QStringLiteral("OpenRouter");
    return service.port() < 0 ? service.host() : QStringLiteral("%1:%2").arg(service.host()).arg(service.port());
}

QStringList Endpoints::refusals(const std::function<QString(const QString&)>& address) {
    struct Rule {
        const char* name;
        const char* what;
        const char* consequence;
        bool key;  // held to the key's rule (this computer by any loopback name)
    };
    static const Rule rules[] = {
        {"account", "account server", "sign-in is off", false},
        {"relay", "relay", "Notion and Linear cannot connect", false},
        {"ai-proxy", "AI proxy", "it is not used", false},
        {"openrouter-direct", "AI service", "the AI key is not sent there", true},
    };
    QStringList lines;
    for (const Rule& rule : rules) {
        const QString text = address(QString::fromLatin1(rule.name)).trimmed();
        if (text.isEmpty())
            continue;
        const QUrl url(text);
        QString why;
        if (rule.key) {
            const AddressProblem problem = keyAddressProblem(text);
            if (problem == AddressProblem::none)
                continue;
            why = problem == AddressProblem::malformed ? QStringLiteral("is not a valid address")
                                                       : QStringLiteral("is not https (nor http to this computer)");
        } else {
            if (usable(url))
                continue;
            why = !url.isValid() || url.host().isEmpty() ? QStringLiteral("is not a valid address")
                                                         : QStringLiteral("is not https (nor http://127.0.0.1)");
        }
        lines.append(QStringLiteral("bundle info: %1 %2 %3; %4")
                         .arg(QString::fromLatin1(rule.what),
                              url.isValid() ? url.toString(QUrl::RemoveUserInfo) : shownAddress(text), why,
                              QString::fromLatin1(rule.consequence)));
    }
    return lines;
}

}  // namespace velmo
