#include "platform/HttpFailure.h"

#include <algorithm>

#include "platform/DesktopProxy.h"
#include "platform/KoreanParticle.h"
#include "platform/ProxyRule.h"

namespace velmo {

namespace {

// The transports' words before the reason itself.
QString certificateReason(QString text) {
    for (const char* prefix : {"SSL certificate problem: ", "SSL handshake failed: "})
        if (text.startsWith(QLatin1String(prefix)))
            text = text.mid(int(qstrlen(prefix)));
    return text;
}

// "<party>의 인증서를 믿을 수 없어요 (<reason>)", for a certificate refused: the reason in
// Korean when it is a known one, else none (the transport's English stays for the page and
// the log).
QString certificateText(const QString& party, const QString& reason) {
    const QString text = QStringLiteral("%1의 인증서를 믿을 수 없어요").arg(party);
    const QString known = HttpFailure::knownCertificateReason(reason);
    return known.isEmpty() ? text : text + QStringLiteral(" (%1)").arg(known);
}

// Whether `text` is an HTTP status, as a web page's `reason` carries one.
bool isStatus(const QString& text) {
    bool ok = false;
    const int status = text.toInt(&ok);
    return ok && status >= 100 && status < 600;
}

}  // namespace

HttpFailure HttpFailure::of(const HttpResponse& r, const QUrl& url) {
    HttpFailure f;
    // Unnamed (a proxy the transport did not say), the proxy is only "the proxy".
    const QString& proxy = r.proxy;
    // A 407 that came as an answer with no proxy on the way is the host's own status.
    if (r.error == QNetworkReply::ProxyAuthenticationRequiredError && !(r.answered() && proxy.isEmpty())) {
        // Over plain http a proxy's refusal comes as its own answer, 407: still the proxy's.
        f.kind = Kind::proxyPassword;
        f.party = proxy;
        return f;
    }
    if (r.answered())
        return f;
    if (r.waitedMs > 0) {
        // The wait ended with nothing, or not enough, from the other side: a silent or slow
        // party is no lost connection. Before the tunnel was made, the one waited on was the
        // proxy: the host was never reached.
        f.kind = r.beforeTunnel ? Kind::proxySilent : r.partlyAnswered ? Kind::slow : Kind::silent;
        f.party = r.beforeTunnel ? proxy : url.host();
        f.reason = secondsText(r.waitedMs);
        return f;
    }
    if (!r.proxy.isEmpty() && (r.error == QNetworkReply::ProxyConnectionRefusedError ||
                               r.error == QNetworkReply::ProxyConnectionClosedError)) {
        static const QString hungUp = tunnelRefused(0);
        static const QString refused = tunnelRefused(1).chopped(4);  // without " (1)"
        if (r.errorString == hungUp || r.errorString.startsWith(refused)) {
            f.kind = Kind::proxyDenied;
            f.party = proxy;
            if (r.errorString != hungUp)
                f.reason = r.errorString.mid(refused.size()).remove(QLatin1Char('(')).remove(QLatin1Char(')')).trimmed();
            return f;
        }
    }
    switch (r.error) {
    case QNetworkReply::ConnectionRefusedError:
        // Without a proxy the host itself turned the connection away: not a lost connection.
        if (r.proxy.isEmpty()) {
            f.kind = Kind::hostRefused;
            f.party = url.host();
            break;
        }
        // Through a proxy the one connection made is the proxy's (the toolkit names it so).
        f.kind = Kind::proxyRefused;
        f.party = proxy;
        break;
    case QNetworkReply::RemoteHostClosedError:
        // The host took the connection and closed it without a status (libcurl's words): it
        // answered nothing. A connection lost on the way is worded otherwise.
        if (r.proxy.isEmpty() && r.errorString.contains(QLatin1String("Empty reply from server"))) {
            f.kind = Kind::noReply;
            f.party = url.host();
        }
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        f.kind = Kind::proxyRefused;
        f.party = proxy;
        break;
    case QNetworkReply::UnknownProxyError:
        f.kind = Kind::proxyUnusable;
        f.party = proxy;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        // A handshake the host (or a filter before it) reset: the host is named, as for a
        // refused connection, not a connection lost after it was made.
        if (r.proxy.isEmpty() && r.errorString.contains(QLatin1String("reset by peer"), Qt::CaseInsensitive) &&
            !r.errorString.contains(QLatin1String("certificate"), Qt::CaseInsensitive)) {
            f.kind = Kind::handshakeReset;
            f.party = url.host();
            break;
        }
        // A handshake that failed for another reason than the certificate is a connection's.
        if (!r.errorString.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
            break;
        f.kind = r.byProxy ? Kind::proxyCertificate : Kind::certificate;
        f.party = r.byProxy ? proxy : url.host();
        f.reason = certificateReason(r.errorString);
        break;
    default:
        break;
    }
    return f;
}

QString HttpFailure::tunnelRefused(int status) {
    return status > 0 ? QStringLiteral("the proxy refused the tunnel (%1)").arg(status)
                      : QStringLiteral("the proxy hung up on the tunnel");
}

bool HttpFailure::isWebPage(const QByteArray& contentType, const QByteArray& body) {
    const QByteArray head = body.left(1024).trimmed().toLower();
    return contentType.toLower().contains("html") || head.startsWith("<!doctype html") || head.contains("<html") ||
           head.contains("<head");
}

HttpFailure HttpFailure::unreadableAnswer(const HttpResponse& r, const QUrl& url, const QString& what) {
    return unreadableAnswer(r.header("Content-Type"), r.body, url, what);
}

HttpFailure HttpFailure::unreadableAnswer(const QByteArray& contentType, const QByteArray& body, const QUrl& url,
                                          const QString& what) {
    HttpFailure f;
    f.party = url.host();
    if (isWebPage(contentType, body)) {
        f.kind = Kind::webPage;
        f.reason = QStringLiteral("a web page");
        return f;
    }
    f.kind = Kind::unreadable;
    f.reason = what;
    return f;
}

QString HttpFailure::kindName() const {
    switch (kind) {
    case Kind::none: return {};
    case Kind::certificate: return QStringLiteral("certificate");
    case Kind::proxyCertificate: return QStringLiteral("proxy_certificate");
    case Kind::proxyPassword: return QStringLiteral("proxy_auth");
    case Kind::proxyDenied: return QStringLiteral("proxy_denied");
    case Kind::proxyRefused: return QStringLiteral("proxy_refused");
    case Kind::proxyUnusable: return QStringLiteral("proxy_unusable");
    case Kind::serviceStatus: return QStringLiteral("service");
    case Kind::webPage: return QStringLiteral("web_page");
    case Kind::unreadable: return QStringLiteral("unreadable");
    case Kind::hostRefused: return QStringLiteral("connection_refused");
    case Kind::noReply: return QStringLiteral("empty_reply");
    case Kind::silent: return QStringLiteral("silent");
    case Kind::slow: return QStringLiteral("slow");
    case Kind::proxySilent: return QStringLiteral("proxy_silent");
    case Kind::handshakeReset: return QStringLiteral("handshake_reset");
    }
    return {};
}

QString HttpFailure::logText() const {
    const QString party = this->party.isEmpty() && kind != Kind::certificate ? QStringLiteral("on the way") : this->party;
    switch (kind) {
    case Kind::none: return {};
    case Kind::certificate: return QStringLiteral("the certificate of %1 was refused (%2)").arg(party, reason);
    case Kind::proxyCertificate:
        return QStringLiteral("the certificate of the proxy %1 was refused (%2)").arg(party, reason);
    case Kind::proxyPassword: return QStringLiteral("the proxy %1 asks for a password (407)").arg(party);
    case Kind::proxyDenied:
        return reason.isEmpty() ? QStringLiteral("the proxy %1 hung up before the connection was made").arg(party)
                                : QStringLiteral("the proxy %1 refused the connection (%2)").arg(party, reason);
    case Kind::proxyRefused:
        return QStringLiteral("the proxy %1 refused the connection or cannot be reached").arg(party);
    case Kind::proxyUnusable: {
        // The desktop's settings that cannot be followed: the log says what the screen says
        // (proxyUnusableText), with the package to install.
        if (DesktopProxy::shownName(party).isEmpty())
            return QStringLiteral("the proxy %1 is of a kind that cannot be used").arg(party);
        const DesktopProxy::Blocker given = DesktopProxy::blockerNamed(reason);
        const QString why =
            DesktopProxy::reasonLine(given != DesktopProxy::Blocker::none ? given : DesktopProxy::blockerOf(party));
        return QStringLiteral("%1 cannot be followed").arg(party) +
               (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    case Kind::serviceStatus: return QStringLiteral("the service %1 answered %2").arg(party, reason);
    case Kind::webPage:
        if (isStatus(reason))
            return QStringLiteral("the service %1 answered %2 with a web page, not its answer (a page of the "
                                  "network may be in the way)")
                .arg(party, reason);
        return QStringLiteral("the service %1 answered with a web page, not its answer (a sign-in page of the "
                              "network may be in the way)")
            .arg(party);
    case Kind::hostRefused: return QStringLiteral("%1 refused the connection").arg(party);
    case Kind::noReply: return QStringLiteral("%1 closed the connection without answering").arg(party);
    case Kind::silent: return QStringLiteral("%1 answered nothing within %2 s").arg(party, reason);
    case Kind::slow: return QStringLiteral("%1 sent too slowly: not its whole answer within %2 s").arg(party, reason);
    case Kind::proxySilent: return QStringLiteral("the proxy %1 answered nothing within %2 s").arg(party, reason);
    case Kind::handshakeReset: return QStringLiteral("%1 reset the connection during the TLS handshake").arg(party);
    case Kind::unreadable: return QStringLiteral("the service %1 answered what cannot be read (%2)").arg(party, reason);
    }
    return {};
}

QString HttpFailure::answerText(const QString& kind, const QString& name, const QString& host, const QString& detail) {
    // The service's name with its host in brackets; a particle follows the name's sound.
    const QString shown = host.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, host);
    const auto with = [&](KoreanParticle::Pair pair) {
        return shown + KoreanParticle::join(name, pair).mid(name.size());
    };
    if (kind == QLatin1String("service"))
        return with(KoreanParticle::Pair::iGa) + QStringLiteral(" 요청을 받지 않았어요") +
               (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    if (kind == QLatin1String("web_page"))
        return shown + QStringLiteral(" 대신 웹 페이지가 답했어요") +
               (isStatus(detail) ? QStringLiteral(" (%1)").arg(detail) : QString()) +
               QStringLiteral(". 네트워크의 로그인 페이지일 수 있어요");
    if (kind == QLatin1String("unreadable"))
        return shown + QStringLiteral("의 답을 읽을 수 없어요");
    return {};
}

QString HttpFailure::connectionText(const QString& kind, const QString& name, const QString& party,
                                    const QString& detail) {
    // The network works, but the service's certificate, or the proxy on the way, stopped the
    // request: what stopped it is named, not the connection.
    if (kind == QLatin1String("certificate"))
        return certificateText(party.isEmpty() ? name : party, detail);
    if (kind == QLatin1String("proxy_unusable"))
        return proxyUnusableText(party, detail);
    // The network works, but no name server knows the service's name (a typo in the
    // address, or a name that is gone): the address is the trouble, not the connection.
    if (kind == QLatin1String("unresolved"))
        return party.isEmpty() ? QStringLiteral("%1 주소를 찾을 수 없어요").arg(name)
                               : QStringLiteral("%1 주소(%2)를 찾을 수 없어요").arg(name, party);
    // The network works, but the service's host turned the connection away, closed it
    // without a word or reset it during the TLS handshake: the host is named, not the
    // connection.
    if (kind == QLatin1String("connection_refused") || kind == QLatin1String("empty_reply") ||
        kind == QLatin1String("handshake_reset")) {
        const QString shown = party.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, party);
        return shown + KoreanParticle::join(name, KoreanParticle::Pair::iGa).mid(name.size()) +
               (kind == QLatin1String("connection_refused") ? QStringLiteral(" 연결을 거절했어요")
                : kind == QLatin1String("empty_reply")      ? QStringLiteral(" 아무 답 없이 연결을 끊었어요")
                                                            : QStringLiteral(" 보안 연결을 맺는 중에 연결을 끊었어요"));
    }
    // The engine's share of the wait was spent before the call: the service was never asked,
    // and is not said to have kept silent.
    if (kind == QLatin1String("unasked")) {
        const QString shown = party.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, party);
        return shown + QStringLiteral("에 묻기 전에 기다릴 시간이 다 지났어요");
    }
    const QString waited = detail.isEmpty() ? QString() : QStringLiteral(" %1초 동안").arg(detail);
    if (kind == QLatin1String("silent") || kind == QLatin1String("slow")) {
        const QString shown = party.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, party);
        const QString who = shown + KoreanParticle::join(name, KoreanParticle::Pair::iGa).mid(name.size());
        if (kind == QLatin1String("silent"))
            return who + waited + QStringLiteral(" 답하지 않았어요");
        // It kept sending, too slowly: what it did is said, not that it was silent.
        return who + QStringLiteral(" 너무 느리게 보내서") +
               (detail.isEmpty() ? QString() : QStringLiteral(" %1초 안에").arg(detail)) +
               QStringLiteral(" 답을 다 받지 못했어요");
    }
    const QString proxy = party.isEmpty() ? QStringLiteral("프록시") : QStringLiteral("프록시 ") + party;
    if (kind == QLatin1String("proxy_silent"))
        return KoreanParticle::join(proxy, KoreanParticle::Pair::iGa) + waited + QStringLiteral(" 답하지 않았어요");
    if (kind == QLatin1String("proxy_certificate"))
        return certificateText(proxy, detail);
    if (kind == QLatin1String("proxy_auth"))
        // The same answer (407) for a password that was never sent and one that was refused.
        return KoreanParticle::join(proxy, KoreanParticle::Pair::iGa) +
               (ProxyRule::current().sendsPasswordTo(party) ? QStringLiteral(" 비밀번호를 거절했어요")
                                                            : QStringLiteral(" 비밀번호를 요구해요"));
    if (kind == QLatin1String("proxy_denied"))
        return KoreanParticle::join(proxy, KoreanParticle::Pair::iGa) +
               (detail.isEmpty() ? QStringLiteral(" 연결을 끊었어요")
                                 : QStringLiteral(" 연결을 거절했어요 (%1)").arg(detail));
    if (kind == QLatin1String("proxy_refused"))
        return proxy + QStringLiteral("에 연결할 수 없어요");
    return {};
}

QString HttpFailure::partyText(const QString& kind, const QString& name, const QString& party, const QString& detail) {
    if (const QString text = connectionText(kind, name, party, detail); !text.isEmpty())
        return text;
    return answerText(kind, name, party, detail);
}

bool HttpFailure::isConnectionKind(const QString& kind) {
    static const QStringList kinds = {QStringLiteral("certificate"),   QStringLiteral("proxy_certificate"),
                                      QStringLiteral("proxy_auth"),    QStringLiteral("proxy_denied"),
                                      QStringLiteral("proxy_refused"), QStringLiteral("proxy_unusable"),
                                      QStringLiteral("connection_refused"), QStringLiteral("empty_reply"),
                                      QStringLiteral("silent"),        QStringLiteral("proxy_silent"),
                                      QStringLiteral("slow"),
                                      QStringLiteral("handshake_reset")};
    return kinds.contains(kind);
}

QString HttpFailure::knownCertificateReason(const QString& reason) {
    const QString r = reason.toLower();
    if (r.contains(QLatin1String("self-signed")) || r.contains(QLatin1String("self signed")))
        return QStringLiteral("자체 서명 인증서");
    if (r.contains(QLatin1String("expired")))
        return QStringLiteral("기한이 지난 인증서");
    if (r.contains(QLatin1String("subject name")) || r.contains(QLatin1String("does not match")))
        return QStringLiteral("다른 이름의 인증서");
    if (r.contains(QLatin1String("local issuer")) || r.contains(QLatin1String("unknown ca")))
        return QStringLiteral("모르는 곳에서 발급한 인증서");
    return {};
}

QString HttpFailure::proxyUnusableText(const QString& named, const QString& why) {
    // The desktop's settings that cannot be followed are named in words, with why.
    if (const QString shown = DesktopProxy::shownName(named); !shown.isEmpty()) {
        const QString text = KoreanParticle::join(shown, KoreanParticle::Pair::eulReul) + QStringLiteral(" 따를 수 없어요");
        const DesktopProxy::Blocker given = DesktopProxy::blockerNamed(why);
        const QString reason =
            DesktopProxy::shortReason(given != DesktopProxy::Blocker::none ? given : DesktopProxy::blockerOf(named));
        return reason.isEmpty() ? text : text + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    const QString proxy = named.isEmpty() ? QStringLiteral("프록시") : QStringLiteral("프록시 ") + named;
    return KoreanParticle::join(proxy, KoreanParticle::Pair::eulReul) + QStringLiteral(" 쓸 수 없어요");
}

QString HttpFailure::secondsText(qint64 ms) {
    if (ms >= 10'000)
        return QString::number((ms + 500) / 1000);
    const qint64 tenths = (std::max<qint64>(ms, 0) + 50) / 100;
    return tenths % 10 ? QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) : QString::number(tenths / 10);
}

QString HttpFailure::shownProxy(const QUrl& proxy) {
    if (proxy.isEmpty())
        return {};
    // Not an address but the desktop's settings that cannot be followed ("GNOME's proxy
    // settings", "wpad://"): named as they are.
    if (proxy.host().isEmpty())
        return proxy.toString(QUrl::RemoveUserInfo);
    return proxy.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace velmo
