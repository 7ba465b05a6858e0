#include <QNetworkProxyFactory>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "platform/DesktopProxy.h"
#include "platform/ProxyRule.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// "name=value;name=value" as an environment.
QProcessEnvironment environmentOf(const QString& text) {
    QProcessEnvironment environment;
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        environment.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return environment;
}

}  // namespace

class ProxyRuleTest : public QObject {
    Q_OBJECT

private slots:
    // The proxy a request takes, whichever transport carries it; "" for none.
    void eachAddressTakesTheEnvironmentsProxy_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        const QString p = QStringLiteral("http://proxy.lan:3128");
        QTest::newRow("nothing set") << "" << "https://api.example.com/x" << "";
        QTest::newRow("https_proxy for https") << "https_proxy=http://proxy.lan:3128" << "https://api.example.com/x" << p;
        QTest::newRow("HTTPS_PROXY for https") << "HTTPS_PROXY=http://proxy.lan:3128" << "https://api.example.com/x" << p;
        QTest::newRow("lower case first") << "https_proxy=http://proxy.lan:3128;HTTPS_PROXY=http://other:1"
                                          << "https://api.example.com/x" << p;
        QTest::newRow("https_proxy not for http") << "https_proxy=http://proxy.lan:3128" << "http://api.example.com/x" << "";
        QTest::newRow("http_proxy for http") << "http_proxy=http://proxy.lan:3128" << "http://api.example.com/x" << p;
        QTest::newRow("http_proxy not for https") << "http_proxy=http://proxy.lan:3128" << "https://api.example.com/x" << "";
        QTest::newRow("HTTP_PROXY never read") << "HTTP_PROXY=http://proxy.lan:3128" << "http://api.example.com/x" << "";
        QTest::newRow("all_proxy for both") << "all_proxy=http://proxy.lan:3128" << "https://api.example.com/x" << p;
        QTest::newRow("ALL_PROXY for both") << "ALL_PROXY=http://proxy.lan:3128" << "http://api.example.com/x" << p;
        QTest::newRow("scheme's before all_proxy") << "all_proxy=http://other:1;https_proxy=http://proxy.lan:3128"
                                                   << "https://api.example.com/x" << p;
        QTest::newRow("set but empty: none, not all_proxy") << "https_proxy=;all_proxy=http://other:1"
                                                            << "https://api.example.com/x" << "";
        QTest::newRow("no scheme: http") << "https_proxy=proxy.lan:3128" << "https://api.example.com/x" << p;
        QTest::newRow("no port: 1080") << "https_proxy=proxy.lan" << "https://api.example.com/x"
                                       << "http://proxy.lan:1080";
        QTest::newRow("user and password kept") << "https_proxy=http://me:s3cret@proxy.lan:3128"
                                                << "https://api.example.com/x" << "http://me:s3cret@proxy.lan:3128";
        QTest::newRow("socks5h") << "all_proxy=socks5h://proxy.lan:1081" << "https://api.example.com/x"
                                 << "socks5h://proxy.lan:1081";
        QTest::newRow("https") << "https_proxy=https://proxy.lan" << "https://api.example.com/x"
                               << "https://proxy.lan:443";
        QTest::newRow("socks4a") << "all_proxy=socks4a://proxy.lan:1081" << "https://api.example.com/x"
                                 << "socks4a://proxy.lan:1081";
        // This computer is never reached through a proxy.
        QTest::newRow("127.0.0.1") << "all_proxy=http://proxy.lan:3128" << "http://127.0.0.1:8123/ask" << "";
        QTest::newRow("127.0.0.2") << "all_proxy=http://proxy.lan:3128" << "http://127.0.0.2/" << "";
        QTest::newRow("::1") << "all_proxy=http://proxy.lan:3128" << "http://[::1]:8123/" << "";
        QTest::newRow("localhost") << "http_proxy=http://proxy.lan:3128" << "http://localhost:8123/" << "";
        QTest::newRow("LOCALHOST.") << "http_proxy=http://proxy.lan:3128" << "http://LOCALHOST./" << "";
        QTest::newRow("loopback even when no_proxy is set") << "all_proxy=http://proxy.lan:3128;no_proxy=corp.lan"
                                                            << "http://127.0.0.1:8123/" << "";
        // no_proxy
        QTest::newRow("no_proxy name") << "all_proxy=http://proxy.lan:3128;no_proxy=example.com"
                                       << "https://example.com/" << "";
        QTest::newRow("no_proxy covers names below") << "all_proxy=http://proxy.lan:3128;no_proxy=example.com"
                                                     << "https://api.example.com/" << "";
        QTest::newRow("no_proxy leading dot") << "all_proxy=http://proxy.lan:3128;no_proxy=.example.com"
                                              << "https://api.example.com/" << "";
        QTest::newRow("no_proxy not a longer name") << "all_proxy=http://proxy.lan:3128;no_proxy=example.com"
                                                    << "https://notexample.com/" << p;
        QTest::newRow("no_proxy case") << "all_proxy=http://proxy.lan:3128;no_proxy=Example.COM"
                                       << "https://API.example.com/" << "";
        QTest::newRow("no_proxy list") << "all_proxy=http://proxy.lan:3128;no_proxy=a.lan, example.com ,b.lan"
                                       << "https://example.com/" << "";
        QTest::newRow("no_proxy blanks between") << "all_proxy=http://proxy.lan:3128;no_proxy=a.lan example.com"
                                                 << "https://example.com/" << "";
        QTest::newRow("no_proxy star") << "all_proxy=http://proxy.lan:3128;no_proxy=*" << "https://example.com/" << "";
        QTest::newRow("NO_PROXY") << "all_proxy=http://proxy.lan:3128;NO_PROXY=example.com" << "https://example.com/"
                                  << "";
        QTest::newRow("no_proxy before NO_PROXY") << "all_proxy=http://proxy.lan:3128;no_proxy=a.lan;NO_PROXY=example.com"
                                                  << "https://example.com/" << p;
        QTest::newRow("no_proxy address") << "all_proxy=http://proxy.lan:3128;no_proxy=10.1.2.3" << "http://10.1.2.3/"
                                          << "";
        QTest::newRow("no_proxy range") << "all_proxy=http://proxy.lan:3128;no_proxy=10.0.0.0/8" << "http://10.1.2.3/"
                                        << "";
        QTest::newRow("no_proxy range, outside") << "all_proxy=http://proxy.lan:3128;no_proxy=10.0.0.0/8"
                                                 << "http://11.1.2.3/" << p;
        QTest::newRow("no_proxy IPv6 range") << "all_proxy=http://proxy.lan:3128;no_proxy=fd00::/8" << "http://[fd00::5]/"
                                             << "";
        QTest::newRow("no_proxy name is not an address") << "all_proxy=http://proxy.lan:3128;no_proxy=example.com"
                                                         << "http://10.1.2.3/" << p;
    }
    void eachAddressTakesTheEnvironmentsProxy() {
        QFETCH(QString, environment);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        const ProxyRule rule = ProxyRule::fromEnvironment(environmentOf(environment));
        QCOMPARE(rule.proxyFor(QUrl(url)).toString(), proxy);
        // libcurl is given the same.
        QCOMPARE(QString::fromUtf8(rule.curlProxy(QUrl(url))), proxy);
        // And so is the toolkit.
        const QNetworkProxy network = rule.networkProxyFor(QUrl(url));
        if (proxy.isEmpty()) {
            QCOMPARE(network.type(), QNetworkProxy::NoProxy);
        } else {
            const QUrl expected(proxy);
            if (!QStringList{"http", "socks5", "socks5h"}.contains(expected.scheme())) {
                // A kind the toolkit cannot take: its requests fail, at a name that never resolves.
                QCOMPARE(network.hostName(), QStringLiteral("unusable-proxy.invalid"));
                QCOMPARE(rule.unusableByToolkitFor(QUrl(url)), expected.toString());
                return;
            }
            QCOMPARE(network.type(), expected.scheme().startsWith(QLatin1String("socks5")) ? QNetworkProxy::Socks5Proxy
                                                                                          : QNetworkProxy::HttpProxy);
            QCOMPARE(network.hostName(), expected.host());
            QCOMPARE(int(network.port()), expected.port());
            QCOMPARE(network.user(), expected.userName());
            QCOMPARE(network.password(), expected.password());
        }
    }

    // A proxy that is named but cannot be used is never gone around: it is named (without its
    // password) for the requests it would carry, and neither transport goes direct.
    void aProxyThatCannotBeUsedIsNotGoneAround_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("named");  // "" for a request it does not concern
        QTest::newRow("another scheme") << "https_proxy=ftp://proxy.lan:21" << "https://api.example.com/x"
                                        << "ftp://proxy.lan:21";
        QTest::newRow("no host") << "all_proxy=http://:3128" << "https://api.example.com/x" << "http://:3128";
        QTest::newRow("password hidden") << "https_proxy=gopher://me:s3cret@proxy.lan" << "https://api.example.com/x"
                                         << "gopher://me:***@proxy.lan";
        QTest::newRow("not for the other scheme") << "https_proxy=ftp://proxy.lan:21" << "http://api.example.com/x" << "";
        QTest::newRow("not for this computer") << "all_proxy=ftp://proxy.lan:21" << "http://127.0.0.1:9/x" << "";
        QTest::newRow("not where no_proxy says") << "all_proxy=ftp://proxy.lan:21;no_proxy=example.com"
                                                 << "https://api.example.com/x" << "";
    }
    void aProxyThatCannotBeUsedIsNotGoneAround() {
        QFETCH(QString, environment);
        QFETCH(QString, url);
        QFETCH(QString, named);
        const ProxyRule rule = ProxyRule::fromEnvironment(environmentOf(environment));
        QCOMPARE(rule.unusableFor(QUrl(url)), named);
        QCOMPARE(rule.unusableByToolkitFor(QUrl(url)), named);
        if (named.isEmpty()) {
            QCOMPARE(rule.networkProxyFor(QUrl(url)).type(), QNetworkProxy::NoProxy);
            return;
        }
        QCOMPARE(rule.networkProxyFor(QUrl(url)).hostName(), QStringLiteral("unusable-proxy.invalid"));
        QVERIFY(!rule.curlProxy(QUrl(url)).isEmpty());
        QCOMPARE(rule.unusableLines().size(), 1);
        QVERIFY(rule.unusableLines().first().contains(named));
        QVERIFY(!rule.unusableLines().first().contains(QLatin1String("s3cret")));
    }

    // libcurl applies the list itself to the hosts a redirect leads to: it gets every name
    // of the environment's list, one per comma, and this computer's always.
    void libcurlGetsTheWholeListWithThisComputer() {
        const ProxyRule rule = ProxyRule::fromEnvironment(environmentOf(QStringLiteral("no_proxy=a.lan b.lan,,10.0.0.0/8")));
        const QList<QByteArray> tokens = rule.curlNoProxy().split(',');
        for (const char* token : {"a.lan", "b.lan", "10.0.0.0/8", "localhost", "127.0.0.0/8", "::1"})
            QVERIFY2(tokens.contains(token), token);
        QVERIFY(!tokens.contains(QByteArray()));
    }

    // The toolkit's requests ask the installed rule, which reads the environment as it is.
    void theToolkitAsksTheRule() {
        ProxyRule::install();
        qputenv("https_proxy", "http://proxy.lan:3128");
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        const QList<QNetworkProxy> out =
            QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("https://api.example.com/x"))));
        const QList<QNetworkProxy> engine =
            QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1:8123/ask"))));
        qunsetenv("https_proxy");
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(out.first().hostName(), QStringLiteral("proxy.lan"));
        QCOMPARE(engine.size(), 1);
        QCOMPARE(engine.first().type(), QNetworkProxy::NoProxy);
    }

    // The desktop's proxy: libproxy is asked only where the desktop's settings name a proxy
    // it can follow; a PAC file or WPAD it cannot run, or settings it cannot read, name a
    // proxy that cannot be used, never "direct". The engine decides by the same table.
    void theDesktopsSettingsNameTheProxy_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("pac");
        QTest::addColumn<QString>("plugins");  // of "gnome kde runner"
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("unusable");
        QTest::addColumn<QString>("why");
        using Mode = DesktopProxy::Settings::Mode;
        const QString all = QStringLiteral("gnome kde runner");
        const QString p = QStringLiteral("http://proxy.lan:3128");
        const QString runner = QStringLiteral("no PAC runner is installed (libproxy1-plugin-webkit)");
        const QString gnomeUnread = QStringLiteral("libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings");
        QTest::newRow("no desktop's settings (libproxy would read HTTP_PROXY)") << "" << int(Mode::none) << "" << all << ""
                                                                                << "" << "";
        QTest::newRow("GNOME: none") << "GNOME" << int(Mode::none) << "" << all << "" << "" << "";
        QTest::newRow("GNOME: manual") << "GNOME" << int(Mode::manual) << "" << all << p << "" << "";
        QTest::newRow("GNOME: manual, not readable") << "GNOME" << int(Mode::manual) << "" << "kde runner" << ""
                                                     << "GNOME's proxy settings" << gnomeUnread;
        QTest::newRow("GNOME: PAC") << "GNOME" << int(Mode::pac) << "http://wpad.lan/proxy.pac" << all << p << "" << "";
        QTest::newRow("GNOME: PAC from a file") << "GNOME" << int(Mode::pac) << "file:///etc/proxy.pac" << all << p << ""
                                                << "";
        QTest::newRow("GNOME: PAC, no runner") << "GNOME" << int(Mode::pac) << "http://wpad.lan/proxy.pac" << "gnome kde"
                                               << "" << "pac+http://wpad.lan/proxy.pac" << runner;
        QTest::newRow("GNOME: PAC over https")
            << "GNOME" << int(Mode::pac) << "https://wpad.lan/proxy.pac" << all << "" << "pac+https://wpad.lan/proxy.pac"
            << "libproxy fetches a PAC file only over plain http or from a file";
        QTest::newRow("GNOME: PAC, not readable") << "GNOME" << int(Mode::pac) << "http://wpad.lan/proxy.pac" << "runner"
                                                  << "" << "pac+http://wpad.lan/proxy.pac" << gnomeUnread;
        QTest::newRow("GNOME: WPAD") << "GNOME" << int(Mode::wpad) << "" << all << p << "" << "";
        QTest::newRow("GNOME: WPAD, no runner") << "GNOME" << int(Mode::wpad) << "" << "gnome kde" << "" << "wpad://"
                                                << runner;
        QTest::newRow("KDE: manual") << "KDE" << int(Mode::manual) << "" << "kde" << p << "" << "";
        QTest::newRow("KDE: PAC, not readable")
            << "KDE" << int(Mode::pac) << "http://wpad.lan/proxy.pac" << "gnome runner" << ""
            << "pac+http://wpad.lan/proxy.pac" << "libproxy cannot read KDE's settings without libproxy1-plugin-kconfig";
    }
    void theDesktopsSettingsNameTheProxy() {
        QFETCH(QString, desktop);
        QFETCH(int, mode);
        QFETCH(QString, pac);
        QFETCH(QString, plugins);
        QFETCH(QString, proxy);
        QFETCH(QString, unusable);
        QFETCH(QString, why);
        const DesktopProxy::Settings settings{desktop, DesktopProxy::Settings::Mode(mode), pac};
        const DesktopProxy::Plugins installed{plugins.contains(QLatin1String("gnome")), plugins.contains(QLatin1String("kde")),
                                              plugins.contains(QLatin1String("runner"))};
        bool asked = false;
        const DesktopProxy::Answer answer = DesktopProxy::decide(settings, installed, [&] {
            asked = true;
            return QStringLiteral("http://proxy.lan:3128");
        });
        // The reason as a user reads it follows the log's.
        using B = DesktopProxy::Blocker;
        const B blocker = why.contains(QLatin1String("gsettings"))  ? B::gnomePlugin
                          : why.contains(QLatin1String("kconfig")) ? B::kdePlugin
                          : why.contains(QLatin1String("webkit"))  ? B::pacRunner
                          : why.isEmpty()                          ? B::none
                                                                   : B::pacAddress;
        QCOMPARE(answer, (DesktopProxy::Answer{proxy, unusable, why, blocker}));
        QCOMPARE(asked, !proxy.isEmpty());
    }

    // The same through the real settings: HTTP_PROXY alone names no proxy (libproxy is not
    // asked, so it cannot read it either), and a PAC file the desktop names that cannot be
    // run is a proxy that cannot be used, said in the log.
    void onlyTheRulesVariablesAndTheDesktopsSettingsNameAProxy() {
        QTemporaryDir config;
        QTemporaryDir noPlugins;
        QTemporaryDir gnomePlugin;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("glib-2.0/settings"))));
        QFile keyfile(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
        QVERIFY(keyfile.open(QIODevice::WriteOnly));
        keyfile.write("[system/proxy]\nmode='auto'\nautoconfig-url='http://127.0.0.1:9/proxy.pac'\n");
        keyfile.close();
        QFile plugin(gnomePlugin.filePath(QStringLiteral("config_gnome3.so")));
        QVERIFY(plugin.open(QIODevice::WriteOnly));
        plugin.close();
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
            qunsetenv(name);
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("HTTP_PROXY", "http://127.0.0.1:9");
        const auto restore = qScopeGuard([] {
            for (const char* name : {"HTTP_PROXY", "PX_MODULE_PATH", "DESKTOP_SESSION", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"})
                qunsetenv(name);
        });
        struct Row {
            const char* name;
            const char* session;
            QString modules;
            QString unusable;
            QString said;
            QString package;
        };
        const Row rows[] = {
            {"HTTP_PROXY only", "", noPlugins.path(), QString(), QString(), QString()},
            {"GNOME's PAC file, unreadable", "gnome", noPlugins.path(), "pac+http://127.0.0.1:9/proxy.pac",
             "libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings", "libproxy1-plugin-gsettings"},
            {"GNOME's PAC file, no runner", "gnome", gnomePlugin.path(), "pac+http://127.0.0.1:9/proxy.pac",
             "no PAC runner is installed (libproxy1-plugin-webkit)", "libproxy1-plugin-webkit"},
        };
        for (const Row& row : rows) {
            if (*row.session)
                qputenv("DESKTOP_SESSION", row.session);
            else
                qunsetenv("DESKTOP_SESSION");
            qputenv("PX_MODULE_PATH", row.modules.toUtf8());
            // Another address for each row: the log names each unusable answer once.
            const QUrl url(QStringLiteral("https://service%1.example.test/v1").arg(&row - rows));
            test::LogWatch log;
            QFuture<void> asking = ProxyRule::askDesktop(url);
            asking.waitForFinished();
            const ProxyRule rule = ProxyRule::current();
            QVERIFY2(rule.proxyFor(url).isEmpty(), row.name);
            QCOMPARE(rule.unusableFor(url), row.unusable);
            QCOMPARE(rule.networkProxyFor(url).hostName(),
                     row.unusable.isEmpty() ? QString() : QStringLiteral("unusable-proxy.invalid"));
            QCOMPARE(DesktopProxy::why(row.unusable), row.said);
            // The reason a user reads names the package, also for the PAC file as the
            // engine names it (without its path).
            const QString reason = DesktopProxy::reasonText(DesktopProxy::blockerOf(row.unusable));
            QCOMPARE(reason, row.package.isEmpty() ? QString()
                                                   : DesktopProxy::reasonText(row.package.contains(QLatin1String("webkit"))
                                                                                  ? DesktopProxy::Blocker::pacRunner
                                                                                  : DesktopProxy::Blocker::gnomePlugin));
            QVERIFY2(reason.contains(row.package), qPrintable(reason));
            if (!row.unusable.isEmpty())
                QCOMPARE(DesktopProxy::blockerOf(QStringLiteral("pac+http://127.0.0.1:9")),
                         DesktopProxy::blockerOf(row.unusable));
            // Said in the log the first time it is named.
            if (&row == &rows[1])
                QVERIFY2(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("proxy: the desktop's settings name ") +
                                                                    row.unusable),
                         qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }
};

VELMO_TEST_CLASS(ProxyRuleTest)
#include "ProxyRuleTest.moc"
