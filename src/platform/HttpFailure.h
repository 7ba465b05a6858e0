#pragma once
// What an HTTP exchange that got no usable answer failed on, when it is more than a lost
// connection, and who failed: a certificate refused (the service's or the proxy's, with the
// transport's reason), a proxy that asks for a password (407), a proxy that refuses the
// tunnel to the service (its status) or hangs up on it, a proxy that refuses the connection
// or cannot be reached, a proxy of a kind that cannot be used; and an answer that is not the
// one asked for: the service's status of no other kind, a web page in its place (a network's
// sign-in page), or what cannot be read. Read the same from either transport (libcurl's or
// the toolkit's). Pure.
#include <QString>
#include <QUrl>

#include "platform/Http.h"

namespace velmo {

struct HttpFailure {
    enum class Kind {
        none,
        certificate,
        proxyCertificate,
        proxyPassword,
        proxyDenied,  // the proxy refused the tunnel (`reason`: its status; "" when it hung up)
        proxyRefused,
        proxyUnusable,
        serviceStatus,  // the service answered a status of no named kind (`reason`: the status)
        webPage,        // a web page came in place of the service's answer (`reason`: its status, when
                        // it came with one that is no success)
        unreadable,     // the service's answer cannot be read (`reason`: what it was)
        hostRefused,    // the service's host turned the connection away (nothing listens there)
        noReply,        // the service's host closed the connection without a status
        silent,         // the service's host said nothing before the wait ended (`reason`: the
                        // seconds waited, as secondsText gives them)
        slow,           // the service's host began its answer but sent it too slowly to finish
                        // within the bound on the whole exchange (`reason`: the seconds waited)
        proxySilent,    // the proxy said nothing before the wait ended, the tunnel to the
                        // host not yet made (`reason`: the seconds waited)
        handshakeReset, // the service's host (or a filter before it) reset the connection during
                        // the TLS handshake
    };
    Kind kind = Kind::none;
    QString party;   // the service's host, or the proxy (scheme://host:port, never its user or password)
    QString reason;  // why a certificate was refused, as the transport says it; a status
    bool operator==(const HttpFailure&) const = default;

    // The failure of `response`, a request to `url`: none for an answer of the service, or
    // for a failure that names nothing more than the connection.
    static HttpFailure of(const HttpResponse& response, const QUrl& url);
    // An answer of the service (2xx) that is not the one asked for: a web page, or what
    // `what` says it was.
    static HttpFailure unreadableAnswer(const HttpResponse& response, const QUrl& url, const QString& what);
    // Whether an answer is a web page (its type, or its first bytes): a network's sign-in or
    // block page, never a service's verdict whatever its status.
    static bool isWebPage(const QByteArray& contentType, const QByteArray& body);
    static HttpFailure unreadableAnswer(const QByteArray& contentType, const QByteArray& body, const QUrl& url,
                                        const QString& what);
    // How a transport words a proxy's refusal of the tunnel to the service, `status` its
    // answer to the CONNECT, 0 when it hung up before answering; `of` reads it back.
    static QString tunnelRefused(int status);
    // The engine's word for the same failure ("certificate", "proxy_certificate",
    // "proxy_auth", "proxy_denied", "proxy_refused", "proxy_unusable", "service", "web_page",
    // "unreadable", "connection_refused", "empty_reply", "silent", "slow", "proxy_silent",
    // "handshake_reset"); "" for none.
    QString kindName() const;
    // For the log, naming who failed: "the proxy http://proxy:3128 asks for a password (407)".
    QString logText() const;
    // The words a user reads for an answer of the service `name` at `host` that is not its
    // answer, `kind` as the engine names it: "service" (its own status, `detail`), "web_page"
    // (a page in its place: a sign-in page of the network, a filter's notice) or
    // "unreadable"; "" for another kind. "Linear(api.linear.app) 대신 웹 페이지가 답했어요.
    // 네트워크의 로그인 페이지일 수 있어요".
    static QString answerText(const QString& kind, const QString& name, const QString& host, const QString& detail);
    // The words a user reads for a request that a certificate or a proxy stopped, or whose
    // host no name server knows, `kind` as the engine names it: "certificate" (of `party`, the
    // service's host, or of `name` when none is known), "proxy_certificate", "proxy_auth",
    // "proxy_denied" (`detail` the proxy's status, "" when it hung up), "proxy_refused",
    // "proxy_unusable" (`party` the proxy, `detail` the engine's word for why it cannot be
    // used), "unresolved" (`name`'s address, `party` its host), "connection_refused" and
    // "empty_reply" (`name` at `party` refused the connection, or closed it without
    // answering: the network works, the host does not answer), "silent" and "proxy_silent"
    // (`name` at `party`, or the proxy `party`, said nothing for the `detail` seconds waited:
    // "AI 서비스(api.example.com)가 20초 동안 답하지 않았어요"), "slow" (`name` at `party`
    // sent its answer too slowly to finish within the `detail` seconds waited: "AI
    // 서비스(api.example.com)가 너무 느리게 보내서 60초 안에 답을 다 받지 못했어요"), "unasked"
    // (the engine's share of the wait was spent before `name` at `party` was asked); "" for
    // another kind. Short
    // and Korean, the same on every road (the meeting's pill, a sync's problem): a
    // certificate's reason only when it is a known one, in Korean. A proxy that answers 407
    // is said to refuse the password when the rule sends it one.
    static QString connectionText(const QString& kind, const QString& name, const QString& party,
                                  const QString& detail);
    // The words for any failure that names who failed (connectionText, answerText); "" for a
    // kind that names no one (a lost connection, a refused key, the engine).
    static QString partyText(const QString& kind, const QString& name, const QString& party, const QString& detail);
    // Whether `kind` is a request stopped by a certificate, a proxy or a host that does not
    // take it: the network's failure, though not a lost connection.
    static bool isConnectionKind(const QString& kind);
    // A certificate's refusal as the transport words it, in Korean when it is a known reason
    // (self-signed, expired, made for another name, from an unknown issuer); "" otherwise.
    static QString knownCertificateReason(const QString& reason);
    // "proxy_unusable" said of `named`: a proxy's address ("프록시 gopher://…을 쓸 수 없어요"),
    // or the desktop's settings that cannot be followed, in words, with why ("GNOME 프록시
    // 설정을 따를 수 없어요 (libproxy1-plugin-gsettings 패키지가 없어요)"), short enough for the
    // island's pill. `why` is the engine's word for why (DesktopProxy::blockerNamed), when it
    // failed the request; without it, the reason is the one this process's lookup found.
    static QString proxyUnusableText(const QString& named, const QString& why = {});
    // Milliseconds waited as the words give them, in seconds: whole from ten on, else to a
    // tenth ("20", "1.5"); the engine writes them the same way.
    static QString secondsText(qint64 ms);
    // A proxy as it is named: scheme://host[:port], without user, password or path.
    static QString shownProxy(const QUrl& proxy);
};

}  // namespace velmo
