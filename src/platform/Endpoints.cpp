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

QUrl Endpoints::aiService() {
    // None where the rule refuses the address as written: the toolkit's reading of it may
    // take what the rule refuses (an empty port, for one).
    return aiServiceUsable() ? QUrl(aiServiceText(), QUrl::StrictMode) : QUrl();
}

bool Endpoints::usable(const QUrl& url) {
    const bool secure = url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool local = url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
    return url.isValid() && (secure || local) && url.userInfo().isEmpty();
}

namespace {

// A dotted-decimal IPv4 address: four numbers from 0 to 255, without leading zeros (as
// inet_pton reads one; QHostAddress would also take "127.1" or "0x7f.0.0.1").
bool dottedQuad(const QString& host) {
    static const QRegularExpression quad(
        QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    return quad.match(host).hasMatch();
}

// What is wrong with a host name, "" when nothing is: at most 253 characters (one trailing
// "." aside), in parts of 1 to 63 letters, digits, "-" and "_" separated by ".", none
// beginning or ending with "-" (what a name server can hold); one whose last part is a
// number is an IPv4 address of four numbers from 0 to 255 (a resolver reads "127.1" or
// "0x7f.0.0.1" as some address, each reader its own way).
QString hostNameProblem(QString host) {
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return QStringLiteral("it names no host");
    if (host.size() > 253)
        return QStringLiteral("its host name is longer than 253 characters");
    static const QRegularExpression partChars(QStringLiteral("^[A-Za-z0-9_-]*$"));
    const QStringList parts = host.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        if (part.isEmpty())
            return QStringLiteral("its host name has an empty part");
        if (part.size() > 63)
            return QStringLiteral("a part of its host name is longer than 63 characters");
        if (!partChars.match(part).hasMatch())
            return QStringLiteral("its host name holds a character other than letters, digits, \".\", \"-\" and \"_\"");
        if (part.startsWith(QLatin1Char('-')) || part.endsWith(QLatin1Char('-')))
            return QStringLiteral("a part of its host name begins or ends with \"-\"");
    }
    static const QRegularExpression number(QStringLiteral("^([0-9]+|0[xX][0-9A-Fa-f]+)$"));
    if (number.match(parts.last()).hasMatch() && !dottedQuad(host))
        return QStringLiteral("its host is a number but not an address of four numbers from 0 to 255");
    return {};
}

// Whether `path` ("" or beginning with "/") holds only what a URL path may: letters, digits,
// "-._~!$&'()*+,;=:@/", "%" with two hexadecimal digits, and letters beyond ASCII. A query or
// a fragment has no place in an address that paths are added to.
bool validPath(const QString& path) {
    static const QRegularExpression allowed(
        QStringLiteral("^([A-Za-z0-9._~!$&'()*+,;=:@/-]|%[0-9A-Fa-f]{2}|[^\\x00-\\x7F])*$"));
    return allowed.match(path).hasMatch();
}

}  // namespace

QString Endpoints::malformedWhy(const QString& textIn) {
    // Read character by character, as the engine reads it, so that both refuse the same.
    const QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return QStringLiteral("it is not scheme://host");
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("its scheme is neither http nor https");
    const qsizetype rest = schemeEnd + 3;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), rest);
    const QString hostPort = text.mid(rest, slash < 0 ? -1 : slash - rest);
    const QString path = slash < 0 ? QString() : text.mid(slash);
    if (hostPort.isEmpty())
        return QStringLiteral("it names no host");
    // Before anything else: such an address may look whole once its user information is
    // left out.
    if (hostPort.contains(QLatin1Char('@')))
        return QStringLiteral("it holds a user name or password, which is not taken");
    QString port;
    bool portNamed = false;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QStringLiteral("its IPv6 address has no closing \"]\"");
        const QString host = hostPort.mid(1, close - 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol || host.contains(QLatin1Char('%')))
            return QStringLiteral("its host is not an IPv6 address");
        if (close + 1 < hostPort.size()) {
            if (hostPort.at(close + 1) != QLatin1Char(':'))
                return QStringLiteral("its IPv6 address is followed by something other than a port");
            portNamed = true;
            port = hostPort.mid(close + 2);
        }
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            portNamed = true;
            port = hostPort.mid(colon + 1);
        }
        if (const QString problem = hostNameProblem(hostPort.left(colon)); !problem.isEmpty())
            return problem;
    }
    if (portNamed) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535)
            return QStringLiteral("its port is not a number from 1 to 65535");
    }
    if (!validPath(path))
        return QStringLiteral("its path holds a blank, a query or another character a path may not");
    return {};
}

Endpoints::AddressProblem Endpoints::keyAddressProblem(const QString& textIn) {
    const QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QString() : text.left(schemeEnd).toLower();
    if (schemeEnd > 0 && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // An address of another scheme is one a key may not travel to, not a malformed one.
        static const QRegularExpression letters(QStringLiteral("^[a-z0-9+.-]+$"));
        return letters.match(scheme).hasMatch() ? AddressProblem::notHttps : AddressProblem::malformed;
    }
    if (!malformedWhy(text).isEmpty())
        return AddressProblem::malformed;
    if (scheme == QLatin1String("https"))
        return AddressProblem::none;
    const qsizetype rest = schemeEnd + 3;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), rest);
    const QString hostPort = text.mid(rest, slash < 0 ? -1 : slash - rest);
    QString host;
    if (hostPort.startsWith(QLatin1Char('[')))
        host = hostPort.mid(1, hostPort.indexOf(QLatin1Char(']')) - 1);
    else
        host = hostPort.left(hostPort.indexOf(QLatin1Char(':')));
    // Compared as a parsed address: "127.example.com" is a name anyone can point anywhere.
    const QHostAddress address(host);
    const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                       (!address.isNull() && address.isLoopback());
    return local ? AddressProblem::none : AddressProblem::notHttps;
}

bool Endpoints::namesUser(const QString& textIn) {
    const QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype rest = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), rest);
    return text.mid(rest, slash < 0 ? -1 : slash - rest).contains(QLatin1Char('@'));
}

bool Endpoints::mayCarryKey(const QUrl& url) {
    return url.isValid() && keyAddressProblem(url.toString(QUrl::FullyEncoded)) == AddressProblem::none;
}

QString Endpoints::shownAddress(const QString& textIn) {
    QString text = textIn.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype rest = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = text.indexOf(QLatin1Char('/'), rest);
    if (end < 0)
        end = text.size();
    // The user information, whatever it holds, is never shown (it may be a password); that
    // there was one is.
    const qsizetype at = end > rest ? text.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
    if (at >= rest)
        text.replace(rest, at + 1 - rest, QStringLiteral("…@"));
    // Nor what follows the path, which may hold a key: that there is something is shown.
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")), rest);
    if (cut >= 0)
        text = text.left(cut + 1) + QStringLiteral("…");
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

QString Endpoints::unusableWhy(const QString& text) {
    const QUrl url(text.trimmed());
    if (namesUser(text))
        return QStringLiteral("is not a valid address (%1)").arg(malformedWhy(text));
    return !url.isValid() || url.host().isEmpty() ? QStringLiteral("is not a valid address")
                                                  : QStringLiteral("is not https (nor http://127.0.0.1)");
}

QString Endpoints::loggedAddress(const QString& text) {
    // Never with its user information, which may be a password.
    const QUrl url(text.trimmed());
    return url.isValid() && !namesUser(text) ? url.toString() : shownAddress(text);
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
            why = problem == AddressProblem::malformed
                      ? QStringLiteral("is not a valid address (%1)").arg(malformedWhy(text))
                      : QStringLiteral("is not https (nor http to this computer)");
        } else {
            if (usable(url))
                continue;
            why = unusableWhy(text);
        }
        lines.append(QStringLiteral("bundle info: %1 %2 %3; %4")
                         .arg(QString::fromLatin1(rule.what), loggedAddress(text), why,
                              QString::fromLatin1(rule.consequence)));
    }
    return lines;
}

}  // namespace velmo
