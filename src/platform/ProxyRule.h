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
// Where the environment names no proxy at all, the desktop's settings name it
// (DesktopProxy: GNOME's or KDE's, never libproxy's own reading of the environment): a
// request asks them off the main thread before it goes (askDesktop), and the rule then
// takes their answer for that address. A PAC file or WPAD that cannot be run is a proxy that
// cannot be used, as any other.
// A proxy is `[scheme://][user:password@]host[:port]` with a scheme libcurl takes: http (the
// default), https, socks4, socks4a, socks5 or socks5h, and port 1080 when none is named (443
// for https). (The toolkit's transport, which Velmo's requests no longer take, would carry
// only http and socks5 ones.) A proxy that is named but cannot be used (another scheme, no
// host) is never gone around: the requests it would carry fail, naming it.
#include <QByteArray>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <QFuture>

namespace velmo {

class ProxyRule {
public:
    // The rule of `environment`.
    static ProxyRule fromEnvironment(const QProcessEnvironment& environment);
    // The rule of this process's environment as it is now.
    static ProxyRule current();

    // The proxy a request to `url` goes through; empty for none (and for one that cannot be
    // used: see unusableFor).
    QUrl proxyFor(const QUrl& url) const;
    // The proxy named for a request to `url` that cannot be used, as it is written (without
    // its password); "" when it can, or none is named.
    QString unusableFor(const QUrl& url) const;
    // The same for a request the toolkit's transport carries (it takes no https or socks4
    // proxy).
    QString unusableByToolkitFor(const QUrl& url) const;
    // One line for app.log about each proxy variable that names a proxy Velmo cannot use.
    QStringList unusableLines() const;
    // A named proxy Velmo cannot use, as written without its password.
    struct Unusable {
        QString proxy;
        bool operator==(const Unusable&) const = default;
    };
    // Those the environment names, then those the desktop's settings have named so far.
    QList<Unusable> unusable() const;
    // The same as the toolkit's transport takes it. A proxy it cannot use is a proxy at a
    // name that never resolves ("unusable-proxy.invalid"), so that the request fails rather
    // than going direct.
    QNetworkProxy networkProxyFor(const QUrl& url) const;

    // The same for libcurl: CURLOPT_PROXY for a request to `url` ("" for none, which
    // libcurl keeps for the redirects it follows) and CURLOPT_NOPROXY, which libcurl
    // applies to the hosts a redirect leads to (the first is decided here).
    QByteArray curlProxy(const QUrl& url) const;
    QByteArray curlNoProxy() const;

    // Whether the requests through the proxy `party` (as a failure names it: scheme://host
    // [:port], or host[:port]) send a user and password: the rule names it with them.
    bool sendsPasswordTo(const QString& party) const;

    // Whether `host` is reached directly whatever proxy is named.
    bool bypasses(const QString& host) const;

    // Whether a request to `url` takes the desktop's proxy settings: the environment names
    // no proxy, and `url` is not reached directly anyway.
    bool asksDesktopFor(const QUrl& url) const;
    // Asks the desktop's settings about `url` on a thread of its own, which nothing waits for
    // at exit, and keeps their answer for the rule to take (a proxy that cannot be used is
    // said once in app.log). The future finishes once the answer is kept.
    static QFuture<void> askDesktop(const QUrl& url);

    // Makes the rule the toolkit's for every network access manager of the process that
    // names no proxy of its own (the environment read at each request). Main thread; once
    // is enough, again changes nothing.
    static void install();

private:
    QUrl schemeProxy(const QString& scheme) const;
    // The desktop's answer for `url` as it was last asked: nullopt when not asked.
    static std::optional<QString> desktopAnswer(const QUrl& url);
    static void keepDesktopAnswer(const QUrl& url, const QString& answer);
    QString schemeUnusable(const QString& scheme) const;

    QUrl http_;
    QUrl https_;
    QUrl all_;
    QString httpBad_;        // named but not usable, as written without a password
    QString httpsBad_;
    QString allBad_;
    QStringList badLines_;
    QList<Unusable> unusable_;
    bool httpSet_ = false;   // set, even if empty
    bool httpsSet_ = false;
    bool namesNone_ = true;  // none of the proxy variables is set
    QStringList noProxy_;    // as libcurl takes them; this computer's always among them
};

}  // namespace velmo
