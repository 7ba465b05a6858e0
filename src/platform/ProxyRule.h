#pragma once
// Which proxy a request goes through, decided once for both of Velmo's transports (libcurl
// and the toolkit's), so that no request reaches a service another one cannot.
//
// The rule is the environment's, read as libcurl reads it: `http_proxy` for http addresses
// (its upper-case form is not read: a CGI-style environment may set it from a request
// header), `https_proxy` or `HTTPS_PROXY` for https ones, else `all_proxy` or `ALL_PROXY`;
// a variable that is set but empty means no proxy for that scheme. `no_proxy` (else
// `NO_PROXY`) lists hosts reached directly, separated by commas or blanks: a name matches
// itself and every name below it (a leading dot is optional), an IP address or range
// (`10.0.0.0/8`) matches the addresses in it, and `*` matches every host. This computer
// (localhost, 127.0.0.0/8, ::1) is always reached directly: the engine is never proxied.
// A proxy is `[scheme://][user:password@]host[:port]` with scheme http (the default),
// socks5 or socks5h, and port 1080 when none is named; one of another scheme is not used.
#include <QByteArray>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace velmo {

class ProxyRule {
public:
    // The rule of `environment`.
    static ProxyRule fromEnvironment(const QProcessEnvironment& environment);
    // The rule of this process's environment as it is now.
    static ProxyRule current();

    // The proxy a request to `url` goes through; empty for none.
    QUrl proxyFor(const QUrl& url) const;
    // The same as the toolkit's transport takes it.
    QNetworkProxy networkProxyFor(const QUrl& url) const;

    // The same for libcurl: CURLOPT_PROXY for a request to `url` ("" for none, which
    // libcurl keeps for the redirects it follows) and CURLOPT_NOPROXY, which libcurl
    // applies to the hosts a redirect leads to (the first is decided here).
    QByteArray curlProxy(const QUrl& url) const;
    QByteArray curlNoProxy() const;

    // Whether `host` is reached directly whatever proxy is named.
    bool bypasses(const QString& host) const;

    // Makes the rule the toolkit's for every network access manager of the process that
    // names no proxy of its own (the environment read at each request). Main thread; once
    // is enough, again changes nothing.
    static void install();

private:
    QUrl schemeProxy(const QString& scheme) const;

    QUrl http_;
    QUrl https_;
    QUrl all_;
    bool httpSet_ = false;   // set, even if empty
    bool httpsSet_ = false;
    QStringList noProxy_;    // as libcurl takes them; this computer's always among them
};

}  // namespace velmo
