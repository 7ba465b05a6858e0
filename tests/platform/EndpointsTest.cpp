// The bundle information a packager or user fills in: files merged over the embedded one
// key by key, the user's last; a damaged file is logged and changes nothing; the shipped
// document names none of the maker's own services.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "platform/BuildOffers.h"
#include "platform/Endpoints.h"
#include "support/AddressCases.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

class EndpointsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void overlays_data() {
        QTest::addColumn<QByteArray>("system");  // "" for no file
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("logged");
        const QByteArray base = R"({"build":"1","endpoints":{"account":"","github":"https:\/\/github.com"}})";
        QTest::newRow("no files") << QByteArray() << QByteArray() << base << 0;
        QTest::newRow("packager names a service")
            << QByteArray(R"({"endpoints":{"account":"https:\/\/acc.example"}})") << QByteArray()
            << QByteArray(R"({"build":"1","endpoints":{"account":"https:\/\/acc.example","github":"https:\/\/github.com"}})")
            << 0;
        QTest::newRow("user's file wins, other keys kept")
            << QByteArray(R"({"endpoints":{"account":"https:\/\/sys.example"},"linearClientID":"a"})")
            << QByteArray(R"({"endpoints":{"account":"https:\/\/me.example"},"githubClientID":"b"})")
            << QByteArray(R"({"build":"1","endpoints":{"account":"https:\/\/me.example","github":"https:\/\/github.com"},)"
                          R"("githubClientID":"b","linearClientID":"a"})")
            << 0;
        QTest::newRow("malformed user file changes nothing")
            << QByteArray(R"({"endpoints":{"relay":"https:\/\/relay.example"}})") << QByteArray(R"({"endpoints":)")
            << QByteArray(R"({"build":"1","endpoints":{"account":"","github":"https:\/\/github.com","relay":"https:\/\/relay.example"}})")
            << 1;
        QTest::newRow("an array is no bundle") << QByteArray("[1,2]") << QByteArray() << base << 1;
    }
    void overlays() {
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, expected);
        QFETCH(int, logged);
        const QString base = write("base.json", R"({"build":"1","endpoints":{"account":"","github":"https:\/\/github.com"}})");
        const QString sys = system.isEmpty() ? dir.filePath("none-sys.json") : write("sys.json", system);
        const QString mine = user.isEmpty() ? dir.filePath("none-user.json") : write("user.json", user);
        test::LogWatch log;
        const QJsonObject got = Endpoints::load(base, {sys, mine});
        QCOMPARE(QJsonDocument(got).toJson(QJsonDocument::Compact), QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));
        QCOMPARE(log.countStarting("bundle info: "), logged);
    }

    // A folder or device where the file should be is reported, not read or waited on.
    void unreadableFileIsLogged() {
        const QString base = write("base2.json", R"({"build":"1"})");
        test::LogWatch log;
        const QJsonObject got = Endpoints::load(base, {dir.path(), QStringLiteral("/dev/zero")});
        QCOMPARE(got, QJsonObject({{"build", "1"}}));
        QCOMPARE(log.countStarting("bundle info: "), 2);
    }

    // Reading the bundle names each address its rule refuses, once, in the log: the AI
    // service's may be plain http to this computer by any loopback name, the others only to
    // 127.0.0.1; none is named with its user information.
    void refusedAddressesAreLogged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");  // "" for none
        QTest::newRow("AI service on the local network")
            << "openrouter-direct" << "http://nas.local:8080/v1"
            << "bundle info: AI service http://nas.local:8080/v1 is not https (nor http to this computer); "
               "the AI key is not sent there";
        QTest::newRow("AI service on localhost") << "openrouter-direct" << "http://localhost:8080/v1" << "";
        QTest::newRow("AI service on ::1") << "openrouter-direct" << "http://[::1]:8080/v1" << "";
        QTest::newRow("AI service over https") << "openrouter-direct" << "https://api.openai.com/v1" << "";
        QTest::newRow("account server over http")
            << "account" << "http://account.lan"
            << "bundle info: account server http://account.lan is not https (nor http://127.0.0.1); sign-in is off";
        QTest::newRow("relay with user information")
            << "relay" << "https://me:pw@relay.example.org"
            << "bundle info: relay https://…@relay.example.org is not a valid address (it holds a user name or "
               "password, which is not taken); Notion and Linear cannot connect";
        QTest::newRow("AI service with user information")
            << "openrouter-direct" << "https://me:pw@ai.example.org/v1"
            << "bundle info: AI service https://…@ai.example.org/v1 is not a valid address (it holds a user name or "
               "password, which is not taken); the AI key is not sent there";
        QTest::newRow("AI service with a host name part of 64 characters")
            << "openrouter-direct" << "https://" + QString(64, QLatin1Char('a')) + ".example.org/v1"
            << "bundle info: AI service https://" + QString(64, QLatin1Char('a')) +
                   ".example.org/v1 is not a valid address (a part of its host name is longer than 63 characters); "
                   "the AI key is not sent there";
        QTest::newRow("AI proxy on localhost")
            << "ai-proxy" << "http://localhost:9/"
            << "bundle info: AI proxy http://localhost:9/ is not https (nor http://127.0.0.1); it is not used";
        QTest::newRow("AI proxy on 127.0.0.1") << "ai-proxy" << "http://127.0.0.1:9/" << "";
        QTest::newRow("AI service with a port out of range")
            << "openrouter-direct" << "https://ai.example.org:443443/v1"
            << "bundle info: AI service https://ai.example.org:443443/v1 is not a valid address (its port is not a "
               "number from 1 to 65535); the AI key is not sent there";
        QTest::newRow("AI service with a blank in its host")
            << "openrouter-direct" << "https://exa%20mple.org/v1"
            << "bundle info: AI service https://exa%20mple.org/v1 is not a valid address (its host name holds a "
               "character other than letters, digits, \".\", \"-\" and \"_\"); the AI key is not sent there";
        QTest::newRow("none named") << "account" << "" << "";
    }
    void refusedAddressesAreLogged() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, line);
        const QString path = write("refusals.json", QJsonDocument(QJsonObject{{"endpoints", QJsonObject{{name, address}}}}).toJson());
        qputenv("VELMO_BUNDLE_INFO", path.toUtf8());
        Endpoints::reload();
        test::LogWatch log;
        Endpoints::bundleInfo();
        Endpoints::bundleInfo();  // read once, said once
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
        const QStringList said = log.starting("bundle info: ");
        QCOMPARE(said, line.isEmpty() ? QStringList() : QStringList{line});
    }

    // An AI address with a user name and password, in bundle.json or for one run: refused,
    // and the log says so without the password.
    void aPasswordInAnAddressNeverReachesTheLog() {
        const QString address = QStringLiteral("https://user:pw-TOPSECRET@ai.example.org/v1");
        const QString said = QStringLiteral(
            "bundle info: AI service https://…@ai.example.org/v1 is not a valid address (it holds a user name or "
            "password, which is not taken); the AI key is not sent there");
        for (const bool fromBundle : {true, false}) {
            if (fromBundle)
                qputenv("VELMO_BUNDLE_INFO", write("with-password.json", QJsonDocument(QJsonObject{{"endpoints", QJsonObject{{"openrouter-direct", address}}}}).toJson()).toUtf8());
            else
                qputenv("VELMO_OPENROUTER_DIRECT_URL", address.toUtf8());
            Endpoints::reload();
            test::LogWatch log;
            Endpoints::bundleInfo();
            QCOMPARE(Endpoints::keyAddressProblem(Endpoints::aiServiceText()), Endpoints::AddressProblem::malformed);
            QCOMPARE(Endpoints::shownAddress(Endpoints::aiServiceText()), QStringLiteral("https://…@ai.example.org/v1"));
            qunsetenv("VELMO_BUNDLE_INFO");
            qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            Endpoints::reload();
            QCOMPARE(log.starting("bundle info: "), QStringList{said});
            QVERIFY(!log.lines().join(QString()).contains(QLatin1String("TOPSECRET")));
        }
    }

    // Every address is read by the engine's rule: what one process refuses, the other
    // refuses too, for the same reason.
    void addressesAreReadByTheEnginesRule() {
        for (const test::AddressCase& c : test::kAddressCases) {
            const Endpoints::AddressProblem problem = Endpoints::keyAddressProblem(QString::fromUtf8(c.text));
            const char* said = problem == Endpoints::AddressProblem::none        ? ""
                               : problem == Endpoints::AddressProblem::malformed ? "malformed"
                                                                                 : "not https";
            QVERIFY2(qstrcmp(said, c.problem) == 0, qPrintable(QStringLiteral("\"%1\" judged \"%2\", not \"%3\"")
                                                                  .arg(QString::fromUtf8(c.text), said, c.problem)));
            // The views and the log say the same: an address taken is named by its host, a
            // refused one is logged as what it is.
            const QString text = QString::fromUtf8(c.text);
            const QStringList lines =
                Endpoints::refusals([&](const QString& name) { return name == "openrouter-direct" ? text : QString(); });
            const QString expected = qstrlen(c.problem) == 0              ? QString()
                                     : qstrcmp(c.problem, "malformed") == 0 ? QStringLiteral(" is not a valid address (")
                                                                            : QStringLiteral(" is not https");
            if (!text.isEmpty()) {
                QVERIFY2(expected.isEmpty() ? lines.isEmpty() : lines.size() == 1 && lines.first().contains(expected),
                         qPrintable(text + QStringLiteral(" logged: ") + lines.join(QLatin1Char('|'))));
                QVERIFY2(!lines.join(QString()).contains(QLatin1String("pw@")), qPrintable(lines.join(QString())));
            }
            if (text.trimmed().isEmpty())
                continue;
            qputenv("VELMO_OPENROUTER_DIRECT_URL", text.toUtf8());
            const QString name = Endpoints::aiServiceName();
            qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            QVERIFY2(name.isEmpty() == !expected.isEmpty(), qPrintable(text + QStringLiteral(" named ") + name));
        }
        // The address of a run is the one as it is written, never the built-in one instead.
        qputenv("VELMO_OPENROUTER_DIRECT_URL", " https://ai.example.org:99999/v1");
        QCOMPARE(Endpoints::aiServiceText(), QStringLiteral("https://ai.example.org:99999/v1"));
        QVERIFY(!Endpoints::aiServiceUsable());
        QCOMPARE(Endpoints::aiServiceName(), QString());
        qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
    }

    // What the views call the AI service: the built-in one by its name, another by its host;
    // none whose address cannot carry the key.
    void serviceNames_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("name");
        QTest::newRow("built-in") << "https://openrouter.ai/api/v1" << "OpenRouter";
        QTest::newRow("OpenAI") << "https://api.openai.com/v1" << "api.openai.com";
        QTest::newRow("a stand-in here") << "http://127.0.0.1:8123/v1" << "127.0.0.1:8123";
        QTest::newRow("plain http elsewhere") << "http://nas.local:8080/v1" << "";
    }
    void serviceNames() {
        QFETCH(QString, service);
        QFETCH(QString, name);
        QCOMPARE(Endpoints::serviceName(QUrl(service)), name);
    }

    // The user's file lives in the config folder; the packager's in /etc/velmo.
    void overlayPlaces() {
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        QCOMPARE(Endpoints::overlayFiles(),
                 QStringList({"/etc/velmo/bundle.json", dir.filePath("config") + "/velmo/bundle.json"}));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // What ships offers none of the maker's own services and no client ids, so a fresh
    // install shows no sign-in and no connect button that cannot work.
    void shippedOffersNothingOfTheMakers() {
        const QJsonObject shipped = Endpoints::load(QStringLiteral(":/platform/bundle-info.json"), {});
        const QJsonObject endpoints = shipped.value("endpoints").toObject();
        for (const char* name : {"account", "ai-proxy", "models", "relay"})
            QVERIFY2(endpoints.value(name).toString().isEmpty(), name);
        const BuildOffers offers = BuildOffers::decide(
            shipped, [&](const QString& name) { return QUrl(endpoints.value(name).toString()); }, false);
        QCOMPARE(offers, BuildOffers{});
        QVERIFY(BuildOffers::names(QUrl(endpoints.value("github").toString())));
    }
};

VELMO_TEST_CLASS(EndpointsTest)
#include "EndpointsTest.moc"
