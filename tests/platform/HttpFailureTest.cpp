// What a request that got no answer failed on, read the same whether it carries a body or
// not, over real servers on 127.0.0.1: a service with a self-signed certificate, a proxy
// that asks for a password, a proxy port that refuses, a proxy of a kind Velmo cannot use,
// a proxy with a self-signed certificate, a proxy that refuses the tunnel (403 by a rule,
// 502 from its gateway) or hangs up on it. Each is named with who failed (the proxy, never
// its password), and none is called a lost connection.
#include <QTest>

#include <QRegularExpression>
#include <QScopeGuard>

#include "platform/DesktopProxy.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"
#include "platform/HttpLimits.h"
#include "support/FakeHttpServer.h"
#include "support/FakeProxy.h"
#include "support/HangUpHost.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "support/TlsStandIn.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::FakeProxy;
using velmo::test::runTask;
using velmo::test::TlsStandIn;
using K = HttpFailure::Kind;

namespace {

// The environment's proxy variables for as long as this lives, every one unset before and
// after.
class HttpsProxyNamed {
public:
    explicit HttpsProxyNamed(const QByteArray& httpsProxy) {
        clear();
        if (!httpsProxy.isEmpty())
            qputenv("https_proxy", httpsProxy);
    }
    ~HttpsProxyNamed() { clear(); }

private:
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
};

}  // namespace

class HttpFailureTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Http::manager().clearConnectionCache(); }

    void eachFailureIsNamedWithWhoFailed_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("row");
        for (const char* verb : {"GET", "POST"})
            for (const char* row : {"self-signed service", "password proxy", "refusing proxy", "another kind of proxy",
                                    "self-signed proxy", "forbidding proxy", "failing gateway proxy",
                                    "hanging-up proxy", "refusing host", "silent host", "handshake-resetting host"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(verb), QLatin1String(row))))
                    << QByteArray(verb) << QString::fromLatin1(row);
    }
    void eachFailureIsNamedWithWhoFailed() {
        QFETCH(QByteArray, verb);
        QFETCH(QString, row);
        TlsStandIn tls;
        FakeProxy asking(true);
        FakeProxy denying;
        test::HangUpHost silent;
        test::HangUpHost resetting(true);
        const int refusing = test::refusingPort();
        QUrl url(QStringLiteral("https://ai.example.test/v1/models"));
        QByteArray proxy;
        HttpFailure expected;
        QString reason;  // a part of the reason
        if (row == QLatin1String("self-signed service")) {
            url = QUrl(QString::fromStdString(tls.url()) + QStringLiteral("/v1/models"));
            expected = {K::certificate, QStringLiteral("127.0.0.1"), {}};
            reason = QStringLiteral("self");
        } else if (row == QLatin1String("password proxy")) {
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(asking.port());
            expected = {K::proxyPassword, QStringLiteral("http://127.0.0.1:%1").arg(asking.port()), {}};
        } else if (row == QLatin1String("forbidding proxy") || row == QLatin1String("failing gateway proxy")) {
            const int status = row == QLatin1String("forbidding proxy") ? 403 : 502;
            denying.setTunnelAnswer(status);
            proxy = denying.address();
            expected = {K::proxyDenied, QString::fromLatin1(proxy), QString::number(status)};
            reason = expected.reason;
        } else if (row == QLatin1String("hanging-up proxy")) {
            denying.setTunnelAnswer(0);
            proxy = denying.address();
            expected = {K::proxyDenied, QString::fromLatin1(proxy), {}};
        } else if (row == QLatin1String("refusing proxy")) {
            proxy = "http://127.0.0.1:" + QByteArray::number(refusing);
            expected = {K::proxyRefused, QString::fromLatin1(proxy), {}};
        } else if (row == QLatin1String("refusing host")) {
            // Nothing listens at the host's port: the host is named, not the connection.
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/models").arg(refusing));
            expected = {K::hostRefused, QStringLiteral("127.0.0.1"), {}};
        } else if (row == QLatin1String("silent host")) {
            // The host takes the connection and closes it without a status.
            url = QUrl(QString::fromStdString(silent.url()) + QStringLiteral("/v1/models"));
            expected = {K::noReply, QStringLiteral("127.0.0.1"), {}};
        } else if (row == QLatin1String("handshake-resetting host")) {
            // The host (or a filter before it) resets the connection during the TLS
            // handshake: the host is named, as for a refused connection.
            url = QUrl(QString::fromStdString(resetting.httpsUrl()) + QStringLiteral("/v1/models"));
            expected = {K::handshakeReset, QStringLiteral("127.0.0.1"), {}};
        } else if (row == QLatin1String("another kind of proxy")) {
            proxy = "gopher://user:secret@127.0.0.1:2121";
            expected = {K::proxyUnusable, QStringLiteral("gopher://127.0.0.1:2121"), {}};
        } else {
            proxy = "https://127.0.0.1:" + QByteArray::number(tls.port());
            expected = {K::proxyCertificate, QString::fromLatin1(proxy), {}};
            reason = QStringLiteral("self");
        }
        HttpsProxyNamed environment(proxy);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer sk-user");
        const QByteArray body = verb == "POST" ? QByteArray(R"({"q":"회의"})") : QByteArray();
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        const HttpFailure failure = HttpFailure::of(response, url);
        QCOMPARE(int(failure.kind), int(expected.kind));
        QCOMPARE(failure.party, expected.party);
        QVERIFY2(failure.reason.contains(reason), qPrintable(failure.reason));
        if (expected.kind == K::proxyDenied)
            QCOMPARE(failure.reason, expected.reason);
        QVERIFY(!failure.logText().contains(QLatin1String("secret")));
        QVERIFY(!failure.kindName().isEmpty());
    }

    // Desktop settings that cannot be followed fail the request naming them as they are,
    // through either transport: never a filler in the name's place.
    void desktopSettingsThatCannotBeFollowedAreNamed_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("party");
        for (const char* verb : {"GET", "POST"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, GNOME's settings").arg(QLatin1String(verb))))
                << QByteArray(verb) << "GNOME's proxy settings" << "GNOME's proxy settings";
            QTest::newRow(qPrintable(QStringLiteral("%1, WPAD").arg(QLatin1String(verb))))
                << QByteArray(verb) << "wpad://" << "wpad://";
            QTest::newRow(qPrintable(QStringLiteral("%1, a PAC file").arg(QLatin1String(verb))))
                << QByteArray(verb) << "pac+http://wpad.lan/proxy.pac" << "pac+http://wpad.lan";
        }
    }
    void desktopSettingsThatCannotBeFollowedAreNamed() {
        QFETCH(QByteArray, verb);
        QFETCH(QString, named);
        QFETCH(QString, party);
        HttpsProxyNamed environment({});
        DesktopProxy::standIn([named](const QUrl&) { return named; });
        const auto restore = qScopeGuard([] { DesktopProxy::standIn({}); });
        const QUrl url(QStringLiteral("https://ai.example.test/v1/models"));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = verb == "POST" ? QByteArray(R"({"q":"회의"})") : QByteArray();
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        const HttpFailure failure = HttpFailure::of(response, url);
        QCOMPARE(int(failure.kind), int(K::proxyUnusable));
        QCOMPARE(failure.party, party);
        QVERIFY2(!failure.logText().contains(QLatin1String("on the way")), qPrintable(failure.logText()));
        // The log says what the screen says: the settings that cannot be followed, and the
        // package the screen names, never "a kind that cannot be used".
        const QString logged = failure.logText();
        const QString shown = HttpFailure::proxyUnusableText(failure.party, failure.reason);
        QVERIFY2(logged.startsWith(party + QStringLiteral(" cannot be followed")), qPrintable(logged));
        static const QRegularExpression package(QStringLiteral("libproxy1-plugin-[a-z0-9]+"));
        const QRegularExpressionMatch toInstall = package.match(shown);
        if (toInstall.hasMatch())
            QVERIFY2(logged.contains(toInstall.captured()), qPrintable(logged + QStringLiteral(" / ") + shown));
        QCOMPARE(toInstall.hasMatch(), party.startsWith(QLatin1String("GNOME")));
    }

    // A failure the transport names no proxy for says "the proxy" alone: no filler is a name.
    void anUnnamedProxyIsNoName() {
        HttpResponse asked;
        asked.status = 0;  // the tunnel's 407: no answer of the host's
        asked.error = QNetworkReply::ProxyAuthenticationRequiredError;
        const HttpFailure failure = HttpFailure::of(asked, QUrl("https://ai.example.test"));
        QCOMPARE(int(failure.kind), int(K::proxyPassword));
        QCOMPARE(failure.party, QString());
    }

    // A plain answer, and a failure that names nothing but the connection, are no such failure.
    void answersAndLostConnectionsAreNone() {
        HttpResponse answered;
        answered.status = 503;
        answered.error = QNetworkReply::ServiceUnavailableError;
        QCOMPARE(int(HttpFailure::of(answered, QUrl("https://ai.example.test")).kind), int(K::none));
        HttpResponse reset;
        reset.error = QNetworkReply::RemoteHostClosedError;
        QCOMPARE(int(HttpFailure::of(reset, QUrl("https://ai.example.test")).kind), int(K::none));
        HttpResponse handshake;
        handshake.error = QNetworkReply::SslHandshakeFailedError;
        handshake.errorString = QStringLiteral("OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to ai.example.test:443");
        QCOMPARE(int(HttpFailure::of(handshake, QUrl("https://ai.example.test")).kind), int(K::none));
    }

    // A 407 is a proxy's only when a proxy was used: with none on the way, a host that
    // answers 407 has answered, with a status of its own, through either transport's words.
    void aHostsOwn407IsNoProxysDemand() {
        FakeHttpServer host;
        host.on("GET", "/v1/models", FakeHttpServer::Reply{407, "Proxy Authentication Required", "text/plain"});
        HttpsProxyNamed environment({});
        const QUrl url = host.url(QStringLiteral("/v1/models"));
        const HttpResponse response = runTask(Http::send(QNetworkRequest(url), "GET", {}, {}, HttpLimits{1024, 0}));
        QCOMPARE(response.status, 407);
        QVERIFY(response.error != QNetworkReply::ProxyAuthenticationRequiredError);
        QCOMPARE(int(HttpFailure::of(response, url).kind), int(K::none));
        // The same answer read by the toolkit's words, with no proxy named: still the host's.
        HttpResponse toolkit;
        toolkit.status = 407;
        toolkit.error = QNetworkReply::ProxyAuthenticationRequiredError;
        QCOMPARE(int(HttpFailure::of(toolkit, url).kind), int(K::none));
    }
};

VELMO_TEST_CLASS(HttpFailureTest)
#include "HttpFailureTest.moc"
