// The bundle information a packager or user fills in: files merged over the embedded one
// key by key, the user's last; a damaged file is logged and changes nothing; the shipped
// document names none of the maker's own services.
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "platform/BuildOffers.h"
#include "platform/Endpoints.h"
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
