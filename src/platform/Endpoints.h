#pragma once
// Bundle information and every outside address. The bundle information is an embedded
// JSON resource (version from the build) that names only what this build itself has; a
// packager's /etc/velmo/bundle.json and then the user's $XDG_CONFIG_HOME/velmo/bundle.json
// are merged over it key by key, so that whoever runs a service or registered an app can
// name it. VELMO_BUNDLE_INFO=path replaces the whole of it (tests). Each
// address has a built-in default and can be overridden by VELMO_<NAME>_URL, where NAME
// is the address's name in upper case with "-" written "_" (e.g. VELMO_AI_PROXY_URL).
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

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
    // The address called `name` as it is written (this run's override, else the bundle's),
    // blanks around it dropped; "" when none is given.
    static QString written(const QString& name);
    // The OpenAI-compatible AI service the user's own key is used at, as the engine reaches
    // it: the bundle's "openrouter-direct" address (or VELMO_OPENROUTER_DIRECT_URL for one run),
    // else the built-in service. Everything that names or calls that service asks here.
    // aiServiceText() is that address as written, handed to the engine as it is: a given
    // address is never replaced by the built-in one, even when it cannot be used.
    static QUrl aiService();
    static QString aiServiceText();
    // Why a key may not travel to the address `text` (as written), by the rule the engine
    // reads its own by: an address is "scheme://host[:port][/path]" with the scheme http or
    // https in any case, no user information, a host name of at most 253 characters in parts
    // of 1 to 63 letters, digits, "-" and "_" separated by "." (none beginning or ending with
    // "-"; one ending in a number is an IPv4 address of four numbers from 0 to 255) or an
    // IPv6 address in brackets, a port from 1 to 65535, and a path of what a URL path may
    // hold (no blank, query or fragment) (else `malformed`); and it is https, or plain http
    // to this computer (localhost, 127.0.0.0/8, ::1) (else `notHttps`).
    enum class AddressProblem { none, malformed, notHttps };
    static AddressProblem keyAddressProblem(const QString& text);
    // Why `text` is malformed by that rule, in English for the log ("it holds a user name or
    // password, which is not taken"); "" when it is an address of scheme http or https.
    static QString malformedWhy(const QString& text);
    // Whether `text` holds user information (a user name or password) before its host.
    static bool namesUser(const QString& text);
    // Whether the AI service's address may carry the user's key (keyAddressProblem). A
    // bundle naming another address has it logged when the bundle is read, and the views say
    // that the address cannot be used, and why, instead of naming the key.
    static bool mayCarryKey(const QUrl& url);
    static bool aiServiceUsable() { return keyAddressProblem(aiServiceText()) == AddressProblem::none; }
    // `text` as the views and the log show it: its user information (which may hold a
    // password) as "…@", and nothing after the path.
    static QString shownAddress(const QString& text);
    // The AI service at `service` as the views name it: "OpenRouter" for the built-in one,
    // else the host (and port) of the address; "" when that address cannot be used.
    static QString serviceName(const QUrl& service);
    static QString aiServiceName() { return serviceName(aiService()); }
    // Whether an outside address may be used: https with a host, or plain http to 127.0.0.1
    // (a local stand-in), without user information.
    static bool usable(const QUrl& url);
    // Why an outside address that usable() refuses is refused, for the log ("is not https
    // (nor http://127.0.0.1)", "is not a valid address (it holds a user name or password,
    // which is not taken)").
    static QString unusableWhy(const QString& text);
    // An address as the log names it: never with its user information.
    static QString loggedAddress(const QString& text);
    // The lines logged when the bundle is read, one for each of the account server, relay,
    // AI proxy and AI service that `address` (the bundle's value, or this run's override)
    // names at an address its rule refuses.
    static QStringList refusals(const std::function<QString(const QString&)>& address);
    // The environment variable that overrides `name`.
    static QString overrideVariable(const QString& name);
    // Drops the cached bundle information (tests that change VELMO_BUNDLE_INFO).
    static void reload();

    // The files merged over the embedded document, in order: the packager's, then the user's.
    static QStringList overlayFiles();
    // `base` with `over` merged into it: an object member merges member by member, any
    // other value of `over` replaces the one of `base`.
    static QJsonObject merged(QJsonObject base, const QJsonObject& over);
    // The embedded document at `basePath` with each readable file of `overlays` merged over
    // it in order; a file that is missing is skipped, one that cannot be read or is not a
    // JSON object is logged and changes nothing.
    static QJsonObject load(const QString& basePath, const QStringList& overlays);
};

}  // namespace velmo
