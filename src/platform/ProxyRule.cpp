/*
 * Decides for a URL whether it goes direct, through a proxy named in the environment, or through
 * the one the desktop's settings name. A ProxyRule is a snapshot of the environment, while the
 * desktop's answers sit in one mutex-guarded store shared by every rule and filled by askDesktop
 * on its own thread. Bypassed hosts are settled first, and the desktop counts only when the
 * environment sets no proxy variable. A proxy that is named but unusable is kept apart from "no
 * proxy", so that Qt and curl callers get an address that fails rather than a direct connection.
 */
#include "platform/ProxyRule.h"

#include "platform/DesktopProxy.h"
#include "platform/Log.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QPromise>
#include <memory>
#include <mutex>
#include <thread>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace velmo {

namespace {

// This computer, reached directly whatever the environment says.
const QStringList kThisComputer = {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1"),
                                   QStringLiteral("::ffff:127.0.0.0/104")};

// A proxy as the environment names it; empty when it names none, or one Velmo cannot use.
QUrl parseProxy(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed,
             QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    static const QStringList kinds = {QStringLiteral("http"),   QStringLiteral("https"),  QStringLiteral("socks4"),
                                      QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!url.isValid() || url.host().isEmpty() || !kinds.contains(scheme))
        return {};
    QUrl proxy;
    proxy.setScheme(scheme);
    proxy.setUserName(url.userName());
    proxy.setPassword(url.password());
    proxy.setHost(url.host());
    proxy.setPort(url.port(scheme == QLatin1String("https") ? 443 : 1080));
    return proxy;
}

// A proxy as it is shown: what was written, without the password.
QString shownProxy(const QString& text) {
    QString shown = text.trimmed();
    // The search for the password starts after "://", so that the scheme's own colon is not taken
    // for the one between user and password.
    const qsizetype start = shown.indexOf(QLatin1String("://")) < 0 ? 0 : shown.indexOf(QLatin1String("://")) + 3;
    const qsizetype at = shown.lastIndexOf(QLatin1Char('@'));
    if (at >= start) {
        const qsizetype colon = shown.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at)
            shown.replace(colon, at - colon, QStringLiteral(":***"));
    }
    return shown;
}

// Narrower than parseProxy's list: https, socks4 and socks4a proxies pass there and can go to
// curl, but Qt's network classes have no proxy type for them.
bool toolkitTakes(const QUrl& proxy) {
    const QString scheme = proxy.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h");
}

// The first of `names` that is set (even if empty).
std::optional<QString> firstSet(const QProcessEnvironment& environment, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        if (environment.contains(key))
            return environment.value(key);
    }
    return std::nullopt;
}

// Whether `token` (an address, or a range `address/bits`) holds `address`.
bool holds(const QString& token, const QHostAddress& address) {
    const qsizetype slash = token.indexOf(QLatin1Char('/'));
    const QHostAddress network(slash < 0 ? token : token.left(slash));
    if (network.isNull() || network.protocol() != address.protocol())
        return false;
    const int full = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    bool ok = true;
    const int bits = slash < 0 ? full : token.mid(slash + 1).toInt(&ok);
    if (!ok || bits < 0 || bits > full)
        return false;
    // A token ending in /0 is compared with all its bits, so it matches just the address before
    // the slash rather than everything.
    return address.isInSubnet(network, bits == 0 ? full : bits);
}

// Whether the name `token` covers `host` (both in lower case): the name itself, or one below it.
bool covers(QString token, const QString& host) {
    if (token.endsWith(QLatin1Char('.')))
        token.chop(1);
    if (token.startsWith(QLatin1Char('.')))
        token.remove(0, 1);
    if (token.isEmpty())
        return false;
    // The character before the suffix must be a dot: "example.org" covers "api.example.org", where
    // index 15 - 11 - 1 = 3 is a dot, but not "badexample.org", where index 2 is "d".
    return host == token || (host.size() > token.size() && host.endsWith(token) &&
                             host.at(host.size() - token.size() - 1) == QLatin1Char('.'));
}

// Qt asks this for a proxy per query, and each query builds a fresh rule, so changes to the
// environment or new desktop answers take effect without installing again.
class RuleFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        QUrl url = query.url();
        if (url.isEmpty()) {
            // A socket's query names only a host and a protocol.
            url.setScheme(query.protocolTag().isEmpty() ? QStringLiteral("http") : query.protocolTag().toLower());
            url.setHost(query.peerHostName());
        }
        return {ProxyRule::current().networkProxyFor(url)};
    }
};

}  // namespace

ProxyRule ProxyRule::fromEnvironment(const QProcessEnvironment& environment) {
    ProxyRule rule;
    // libcurl's order; the upper-case HTTP_PROXY is never read.
    const std::optional<QString> http = firstSet(environment, {"http_proxy"});
    const std::optional<QString> https = firstSet(environment, {"https_proxy", "HTTPS_PROXY"});
    const std::optional<QString> all = firstSet(environment, {"all_proxy", "ALL_PROXY"});
    // Set but empty still counts as named: an empty http_proxy makes http requests go direct even
    // when all_proxy holds a proxy, and keeps the desktop's settings out of it.
    rule.namesNone_ = !http && !https && !all;
    rule.httpSet_ = http.has_value();
    rule.httpsSet_ = https.has_value();
    rule.http_ = parseProxy(http.value_or(QString()));
    rule.https_ = parseProxy(https.value_or(QString()));
    rule.all_ = parseProxy(all.value_or(QString()));
    // One that is named but cannot be used is kept, as written, so that it is never gone around.
    const auto bad = [&](const std::optional<QString>& text, const QUrl& parsed, QString& into, const char* name) {
        if (!text || text->trimmed().isEmpty() || !parsed.isEmpty())
            return;
        into = shownProxy(*text);
        if (!rule.unusable_.contains(Unusable{into}))
            rule.unusable_.append(Unusable{into});
        rule.badLines_.append(QStringLiteral("proxy: %1=%2 cannot be used (Velmo takes http, https, socks4, socks4a, "
                                             "socks5 and socks5h proxies); the requests it would carry fail instead "
                                             "of going direct")
                                  .arg(QString::fromLatin1(name), into));
    };
    bad(http, rule.http_, rule.httpBad_, "http_proxy");
    bad(https, rule.https_, rule.httpsBad_,
        environment.contains(QStringLiteral("https_proxy")) ? "https_proxy" : "HTTPS_PROXY");
    bad(all, rule.all_, rule.allBad_, environment.contains(QStringLiteral("all_proxy")) ? "all_proxy" : "ALL_PROXY");
    rule.badLines_.removeDuplicates();
    const QString noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"}).value_or(QString());
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& token : noProxy.split(separators, Qt::SkipEmptyParts))
        if (!rule.noProxy_.contains(token.toLower()))
            rule.noProxy_.append(token.toLower());
    // Added to the list itself, not just checked in bypasses, so that curlNoProxy passes these
    // exceptions on as well.
    for (const QString& token : kThisComputer)
        if (!rule.noProxy_.contains(token))
            rule.noProxy_.append(token);
    return rule;
}

ProxyRule ProxyRule::current() {
    QProcessEnvironment environment;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    return fromEnvironment(environment);
}

// An empty result can mean direct or unusable; schemeUnusable tells them apart and must keep the
// same order of cases. Schemes other than http and https get nothing, not even all_proxy.
QUrl ProxyRule::schemeProxy(const QString& scheme) const {
    const QString s = scheme.toLower();
    if (s == QLatin1String("http") && httpSet_)
        return http_;
    if (s == QLatin1String("https") && httpsSet_)
        return https_;
    if (s != QLatin1String("http") && s != QLatin1String("https"))
        return {};
    return all_;
}

namespace {

// The desktop's answers, kept for the life of the process and never destroyed: a lookup
// left to itself (detached) may come back while the process ends, after its statics went.
struct DesktopAnswers {
    std::mutex mutex;
    QHash<QString, QString> answers;  // "scheme://host:port" -> the desktop's proxy ("" for none)
    QSet<QString> said;               // the unusable answers logged
};
DesktopAnswers& desktop() {
    static auto* kept = new DesktopAnswers;
    return *kept;
}

QString desktopKey(const QUrl& url) {
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme().toLower(), url.host().toLower())
        .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// libproxy's "socks://" is a SOCKS proxy of any version: the fifth is asked for.
QString desktopText(const QString& answer) {
    return answer.startsWith(QLatin1String("socks://")) ? QStringLiteral("socks5://") + answer.mid(8) : answer;
}

}  // namespace

// No value means the desktop has not answered for this origin yet; an empty string means it
// answered that there is no proxy.
std::optional<QString> ProxyRule::desktopAnswer(const QUrl& url) {
    std::lock_guard lock(desktop().mutex);
    const auto it = desktop().answers.constFind(desktopKey(url));
    if (it == desktop().answers.constEnd())
        return std::nullopt;
    return *it;
}

// Tells a caller whether to run askDesktop and wait for its future before using the rule; until an
// answer is kept, proxyFor treats the URL as direct.
bool ProxyRule::asksDesktopFor(const QUrl& url) const { return namesNone_ && !bypasses(url.host()); }

QFuture<void> ProxyRule::askDesktop(const QUrl& url) {
    // Shared with the thread, so the promise outlives this call and remains valid even if the
    // caller drops the future.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Detached: a PAC file that never comes holds nothing, a quit included.
    std::thread([promise, url] {
        const QString answer = desktopText(DesktopProxy::lookup(url));
        // Kept before the promise finishes, so whoever waits on the future finds the answer in the
        // store.
        keepDesktopAnswer(url, answer);
        promise->finish();
    }).detach();
    return future;
}

void ProxyRule::keepDesktopAnswer(const QUrl& url, const QString& answer) {
    const bool unusable = !answer.isEmpty() && parseProxy(answer).isEmpty();
    std::lock_guard lock(desktop().mutex);
    desktop().answers.insert(desktopKey(url), answer);
    // The answer is replaced on each lookup, but an unusable one is logged only the first time,
    // whichever host it came up for.
    if (unusable && !desktop().said.contains(answer)) {
        desktop().said.insert(answer);
        const QString why = DesktopProxy::why(answer);
        Log::info(QStringLiteral("proxy: the desktop's settings name %1 for %2, which cannot be used (%3); the "
                                 "requests it would carry fail instead of going direct")
                      .arg(shownProxy(answer), url.host(),
                           why.isEmpty() ? QStringLiteral("Velmo takes http, https, socks4, socks4a, socks5 and socks5h proxies")
                                         : why));
    }
}

QString ProxyRule::schemeUnusable(const QString& scheme) const {
    const QString s = scheme.toLower();
    if (s == QLatin1String("http") && httpSet_)
        return httpBad_;
    if (s == QLatin1String("https") && httpsSet_)
        return httpsBad_;
    if (s != QLatin1String("http") && s != QLatin1String("https"))
        return {};
    return allBad_;
}

QString ProxyRule::unusableFor(const QUrl& url) const {
    if (bypasses(url.host()))
        return {};
    if (namesNone_) {
        const QString answer = desktopAnswer(url).value_or(QString());
        return !answer.isEmpty() && parseProxy(answer).isEmpty() ? shownProxy(answer) : QString();
    }
    return schemeUnusable(url.scheme());
}

QString ProxyRule::unusableByToolkitFor(const QUrl& url) const {
    const QString bad = unusableFor(url);
    if (!bad.isEmpty())
        return bad;
    const QUrl proxy = proxyFor(url);
    return proxy.isEmpty() || toolkitTakes(proxy) ? QString() : proxy.toString(QUrl::RemovePassword);
}

QStringList ProxyRule::unusableLines() const { return badLines_; }

QList<ProxyRule::Unusable> ProxyRule::unusable() const {
    QList<Unusable> all = unusable_;
    // The mutex is not recursive, so code holding it reads the store directly and must not call
    // desktopAnswer.
    std::lock_guard lock(desktop().mutex);
    // A set has no stable order; sorting gives callers the same list each time.
    QStringList said(desktop().said.cbegin(), desktop().said.cend());
    said.sort();
    for (const QString& answer : std::as_const(said))
        if (!all.contains(Unusable{shownProxy(answer)}))
            all.append(Unusable{shownProxy(answer)});
    return all;
}

// True when a proxy in use carries a user name and matches `party` by host and scheme. The port is
// compared only if `party` gives one: "proxy.local" is taken as http and matches any port,
// "proxy.local:3128" only that one.
bool ProxyRule::sendsPasswordTo(const QString& party) const {
    if (party.isEmpty())
        return false;
    const QUrl named(party.contains(QLatin1String("://")) ? party : QStringLiteral("http://") + party);
    const auto sends = [&](const QUrl& proxy) {
        return !proxy.isEmpty() && !proxy.userName().isEmpty() && proxy.host().compare(named.host(), Qt::CaseInsensitive) == 0 &&
               proxy.scheme() == named.scheme().toLower() && (named.port() < 0 || named.port() == proxy.port());
    };
    if (sends(http_) || sends(https_) || sends(all_))
        return true;
    std::lock_guard lock(desktop().mutex);
    for (const QString& answer : std::as_const(desktop().answers))
        if (sends(parseProxy(answer)))
            return true;
    return false;
}

// Strips the brackets of an IPv6 literal and one trailing dot before comparing. Loopback addresses
// and an empty host always go direct.
bool ProxyRule::bypasses(const QString& host) const {
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const QHostAddress address(name);
    if (!address.isNull() && address.isLoopback())
        return true;
    if (address.isNull() && name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return true;
    for (const QString& token : noProxy_) {
        if (token == QLatin1String("*"))
            return true;
        // Names are compared by suffix and addresses by bits; a name in the list is never
        // resolved, so it does not cover a host given as an address.
        if (address.isNull() ? covers(token, name) : holds(token, address))
            return true;
    }
    return false;
}

// Callers must ask unusableFor first, as networkProxyFor and curlProxy do: an unusable proxy gives
// the same empty URL here as a direct connection.
QUrl ProxyRule::proxyFor(const QUrl& url) const {
    if (bypasses(url.host()))
        return {};
    if (namesNone_)
        return parseProxy(desktopAnswer(url).value_or(QString()));
    return schemeProxy(url.scheme());
}

QNetworkProxy ProxyRule::networkProxyFor(const QUrl& url) const {
    if (!unusableByToolkitFor(url).isEmpty())
        // A name that never resolves (RFC 6761): the request fails instead of going direct.
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("unusable-proxy.invalid"), 9);
    const QUrl proxy = proxyFor(url);
    if (proxy.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // Only http, socks5 and socks5h get this far, the rest having been turned away above, so
    // whatever is not SOCKS is an HTTP proxy.
    const bool socks = proxy.scheme().startsWith(QLatin1String("socks5"));
    QNetworkProxy result(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, proxy.host(),
                         quint16(proxy.port()), proxy.userName(), proxy.password());
    if (proxy.scheme() == QLatin1String("socks5"))
        // socks5:// names are looked up here, as libcurl does; socks5h:// by the proxy.
        result.setCapabilities(result.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return result;
}

// Checks unusableFor rather than the Qt variant, so https and socks4 proxies pass. The result
// includes the password, so it is not for display; empty means direct.
QByteArray ProxyRule::curlProxy(const QUrl& url) const {
    if (!unusableFor(url).isEmpty())
        return QByteArrayLiteral("http://unusable-proxy.invalid:9");  // never direct instead
    return proxyFor(url).toEncoded();
}

QByteArray ProxyRule::curlNoProxy() const { return noProxy_.join(QLatin1Char(',')).toUtf8(); }

void ProxyRule::install() {
    // The static initialiser runs once even with concurrent callers, so repeated calls neither
    // replace the factory nor log the lines again. Qt takes ownership of the factory.
    static const bool installed = [] {
        QNetworkProxyFactory::setApplicationProxyFactory(new RuleFactory);
        for (const QString& line : current().unusableLines())
            Log::info(line);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace velmo
