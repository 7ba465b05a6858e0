#include "platform/ProxyRule.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <optional>

namespace velmo {

namespace {

// This computer, reached directly whatever the environment says.
const QStringList kThisComputer = {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1"),
                                   QStringLiteral("::ffff:127.0.0.0/104")};

// A proxy as the environment names it; empty when it names none Velmo can use.
QUrl parseProxy(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed,
             QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("socks5") && scheme != QLatin1String("socks5h")))
        return {};
    QUrl proxy;
    proxy.setScheme(scheme);
    proxy.setUserName(url.userName());
    proxy.setPassword(url.password());
    proxy.setHost(url.host());
    proxy.setPort(url.port(1080));
    return proxy;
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
    return host == token || (host.size() > token.size() && host.endsWith(token) &&
                             host.at(host.size() - token.size() - 1) == QLatin1Char('.'));
}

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
    rule.httpSet_ = http.has_value();
    rule.httpsSet_ = https.has_value();
    rule.http_ = parseProxy(http.value_or(QString()));
    rule.https_ = parseProxy(https.value_or(QString()));
    rule.all_ = parseProxy(all.value_or(QString()));
    const QString noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"}).value_or(QString());
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& token : noProxy.split(separators, Qt::SkipEmptyParts))
        if (!rule.noProxy_.contains(token.toLower()))
            rule.noProxy_.append(token.toLower());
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
        if (address.isNull() ? covers(token, name) : holds(token, address))
            return true;
    }
    return false;
}

QUrl ProxyRule::proxyFor(const QUrl& url) const {
    if (bypasses(url.host()))
        return {};
    return schemeProxy(url.scheme());
}

QNetworkProxy ProxyRule::networkProxyFor(const QUrl& url) const {
    const QUrl proxy = proxyFor(url);
    if (proxy.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const bool socks = proxy.scheme().startsWith(QLatin1String("socks5"));
    QNetworkProxy result(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, proxy.host(),
                         quint16(proxy.port()), proxy.userName(), proxy.password());
    if (proxy.scheme() == QLatin1String("socks5"))
        // socks5:// names are looked up here, as libcurl does; socks5h:// by the proxy.
        result.setCapabilities(result.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return result;
}

QByteArray ProxyRule::curlProxy(const QUrl& url) const { return proxyFor(url).toEncoded(); }

QByteArray ProxyRule::curlNoProxy() const { return noProxy_.join(QLatin1Char(',')).toUtf8(); }

void ProxyRule::install() {
    static const bool installed = [] {
        QNetworkProxyFactory::setApplicationProxyFactory(new RuleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace velmo
