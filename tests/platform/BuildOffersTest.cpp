// Which features this build offers: each follows its own service or registered client,
// and only an address tokens may travel to (https, or http to this computer) names one.
#include <QJsonDocument>
#include <QTest>

#include "platform/BuildOffers.h"
#include "support/TestMain.h"

using namespace velmo;

// One table-driven test: a row describes a build by its JSON bundle, its service addresses and
// whether a Google client file exists, and decide() compares the features that come out with the
// row's list.
class BuildOffersTest : public QObject {
    Q_OBJECT
private slots:
    void decide_data() {
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<QString>("addresses");  // name=url pairs, ";"-separated
        QTest::addColumn<bool>("googleFile");
        QTest::addColumn<QString>("offered");  // the features on, ","-separated
        const QString gh = QStringLiteral("github=https://github.com");
        // The GitHub address alone offers nothing: "github" also needs a client id in the bundle,
        // as the "GitHub app" rows show from both sides.
        QTest::newRow("nothing") << QByteArray("{}") << gh << false << "";
        QTest::newRow("account server") << QByteArray("{}") << gh + ";account=https://acc.example" << false << "signIn";
        QTest::newRow("account not an address") << QByteArray("{}") << gh + ";account=acc.example" << false << "";
        QTest::newRow("account not web") << QByteArray("{}") << gh + ";account=file:///tmp/x" << false << "";
        QTest::newRow("account over plain http elsewhere") << QByteArray("{}") << gh + ";account=http://acc.example" << false << "";
        // Plain http passes here because the host is this computer; the row above has the same
        // scheme with another host and is refused.
        QTest::newRow("relay alone: Notion") << QByteArray("{}") << gh + ";relay=http://127.0.0.1:9" << false << "notion";
        QTest::newRow("relay and Linear id")
            << QByteArray(R"({"linearClientID":"0123456789abcdef0123456789abcdef"})") << gh + ";relay=https://r.example"
            << false << "notion,linear";
        QTest::newRow("Linear id without relay")
            << QByteArray(R"({"linearClientID":"0123456789abcdef0123456789abcdef"})") << gh << false << "";
        // The same 32 characters as above but in upper case: the id is refused, while Notion,
        // which needs only the relay, stays on.
        QTest::newRow("Linear id malformed")
            << QByteArray(R"({"linearClientID":"0123456789ABCDEF0123456789ABCDEF"})") << gh + ";relay=https://r.example"
            << false << "notion";
        QTest::newRow("GitHub app") << QByteArray(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i"})") << gh << false
                                    << "github";
        QTest::newRow("GitHub app without GitHub address")
            << QByteArray(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i"})") << QString() << false << "";
        QTest::newRow("GitHub id too short") << QByteArray(R"({"githubClientID":"Iv1"})") << gh << false << "";
        QTest::newRow("Google client in bundle")
            << QByteArray(R"({"googleClient":{"client_id":"c","client_secret":"s"}})") << gh << false << "gdrive";
        // googleFile is true, yet nothing is offered: a client entry in the bundle that is refused
        // does not fall back to the file.
        QTest::newRow("Google client without secret")
            << QByteArray(R"({"googleClient":{"client_id":"c","client_secret":""}})") << gh << true << "";
        // One member that is not a string spoils the whole entry, though the id and the secret are
        // both there.
        QTest::newRow("Google client with a number")
            << QByteArray(R"({"googleClient":{"client_id":"c","client_secret":"s","n":1}})") << gh << false << "";
        QTest::newRow("Google client file") << QByteArray("{}") << gh << true << "gdrive";
    }
    void decide() {
        QFETCH(QByteArray, bundle);
        QFETCH(QString, addresses);
        QFETCH(bool, googleFile);
        QFETCH(QString, offered);
        QMap<QString, QUrl> urls;
        // The name is the text before the first "=", the address all that follows it, so an
        // address with "=" in its query would stay whole. Skipping empty parts turns an empty
        // column into an empty map.
        for (const QString& pair : addresses.split(';', Qt::SkipEmptyParts))
            urls.insert(pair.section('=', 0, 0), QUrl(pair.section('=', 1)));
        // For a name the row does not list, urls.value() returns an empty QUrl, which is how a
        // build without that service looks to decide().
        const BuildOffers o = BuildOffers::decide(
            QJsonDocument::fromJson(bundle).object(), [&](const QString& name) { return urls.value(name); }, googleFile);
        // The features are gathered in a fixed order, and the rows must list them in it:
        // "notion,linear" would not match "linear,notion".
        QStringList on;
        if (o.signIn())
            on << "signIn";
        if (o.notion())
            on << "notion";
        if (o.linear())
            on << "linear";
        if (o.githubDevice())
            on << "github";
        if (o.gdrive())
            on << "gdrive";
        QCOMPARE(on.join(','), offered);
    }
};

VELMO_TEST_CLASS(BuildOffersTest)
#include "BuildOffersTest.moc"
