// ctest-labels: dbus, keyring, gdrive-keychain
// The application renews a kept Google Drive connection that runs out within 40 minutes,
// once, keeping the old refresh token when Google's answer has none; one with hours left is
// not renewed. Google's token endpoint is a local stand-in; the real engine program runs
// beside.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <csignal>

#include "account/KeychainTokenStore.h"
#include "connectors/common/TokenRecord.h"
#include "connectors/gdrive/GDriveStore.h"
#include "support/AppLaunch.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

// Each row runs the built application once against a connection saved beforehand, then judges it
// by three traces: its log, the requests the local token endpoint received, and what the store
// holds afterwards.
class GDriveRenewalLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void renewsWhenDue_data() {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("renews");
        // 2,399 s is 39 min 59 s, one second inside the 40-minute limit. Time spent starting up
        // only shortens what is left, so a slow machine cannot move this row out of the renewing
        // range.
        QTest::newRow("2,399 s left") << 2399 << true;
        QTest::newRow("three hours left") << 3 * 3600 << false;
    }
    void renewsWhenDue() {
        QFETCH(int, secondsLeft);
        QFETCH(bool, renews);
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        QTemporaryDir tmp;
        const QString d = tmp.path();
        QFile client(d + "/gdrive-client.json");
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write(R"({"client_id":"cid","client_secret":"csecret"})");
        client.close();
        FakeHttpServer google;
        // The answer carries no refresh_token, so the old one found in the store at the end can
        // only have been kept.
        google.on("POST", "/token", FakeHttpServer::Reply{200, R"({"access_token":"new-access","expires_in":3599})"});
        // The expiry is an absolute time on TokenRecord's own scale, so the seconds left are added
        // to the present moment on that same scale.
        const double expires = TokenRecord::secondsSinceReference(QDateTime::currentDateTimeUtc()) + secondsLeft;
        GDriveStore::save(GDriveConnection{"old-access", "old-refresh", expires, "u@x.com", "P1", {"D1"}});

        auto env = AppLaunch::environment(d);
        env.insert("VELMO_GDRIVE_CLIENT_FILE", client.fileName());
        env.insert("VELMO_GOOGLE_TOKEN_URL", google.url().toString());
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));
        const auto logText = [&] { return AppLaunch::log(d); };
        QVERIFY(waitUntil([&] { return logText().contains("engine ready on port"); }, 60000));
        // The wait returns as soon as the line appears, so 30 s is only an upper limit for the
        // renewing row. The other row expects the line to stay away and has to sit out its whole
        // wait, hence the shorter 5 s.
        const bool renewed = waitUntil([&] { return logText().contains("gdrive token renewed"); }, renews ? 30000 : 5000);
        ::kill(velmo.processId(), SIGTERM);
        velmo.waitForFinished(20000);
        // Read and removed before the first comparison: a failing QCOMPARE leaves the function at
        // once, and the saved connection would then remain for the next row or run.
        const auto stored = GDriveStore::load();
        GDriveStore::remove();
        QCOMPARE(renewed, renews);
        const auto posted = google.requests("POST", "/token");
        // An exact count, so a second renewal in the same launch fails the test just as a missing
        // one does.
        QCOMPARE(posted.size(), size_t(renews ? 1 : 0));
        QVERIFY(stored);
        if (renews) {
            const QUrlQuery form(QString::fromStdString(posted.front().body));
            QCOMPARE(form.queryItemValue("grant_type"), QString("refresh_token"));
            QCOMPARE(form.queryItemValue("refresh_token"), QString("old-refresh"));
            QCOMPARE(stored->token, QString("new-access"));
            QCOMPARE(stored->refreshToken, QString("old-refresh"));
            QCOMPARE(stored->muted, QStringList{"D1"});
            // Neither the refresh token nor the client secret may reach the log, even though both
            // were in use during the renewal.
            QVERIFY(!logText().contains("old-refresh") && !logText().contains("csecret"));
        } else {
            QCOMPARE(stored->token, QString("old-access"));
        }
    }
};

VELMO_TEST_CLASS(GDriveRenewalLaunchTest)
#include "GDriveRenewalLaunchTest.moc"
