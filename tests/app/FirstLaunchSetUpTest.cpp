// ctest-labels: dbus, keyring
// A first launch in a fresh home whose engine already reports a GitHub repository and a
// connected login: the guide is not shown, the launch logs that it was skipped and stores
// a finished progress at the done step. The engine is the stand-in program announcing a
// loopback fake engine.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "support/AppLaunch.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class FirstLaunchSetUpTest : public QObject {
    Q_OBJECT
private slots:
    void alreadySetUpSkipsTheGuide() {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        FakeHttpServer engine;
        const FakeHttpServer::Reply accepted{200, R"({"connected":true})"};
        engine.on("POST", "/ai/credentials", FakeHttpServer::Reply{200, R"({"openrouter":true,"brivana":true})"});
        engine.on("POST", "/github/credentials", accepted);
        engine.on("POST", "/notion/credentials", accepted);
        engine.on("POST", "/linear/credentials", accepted);
        engine.on("POST", "/gdrive/credentials", accepted);
        engine.on("GET", "/index",
                  FakeHttpServer::Reply{200, R"({"chunks":120,"repo":"acme/widgets","connected":true,)"
                                             R"("refresh":{"state":"idle"}})"});

        auto env = AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        env.insert("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        env.insert("VELMO_STUB_PORT", QString::number(engine.port()));
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A flag makes it an instance of its own, apart from any other running one.
        velmo.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));
        const auto logText = [&] { return AppLaunch::log(d); };
        const bool skipped = waitUntil([&] { return logText().contains("onboarding skipped: already set up"); }, 30000);
        ::kill(velmo.processId(), SIGTERM);
        velmo.waitForFinished(20000);
        QVERIFY2(skipped, qPrintable(logText()));
        QVERIFY(!logText().contains("onboarding window"));

        QFile defaults(d + "/config/velmo/defaults.json");
        QVERIFY(defaults.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(defaults.readAll()).object();
        const QJsonObject progress = stored.value("onboarding.progress").toObject();
        QCOMPARE(progress.value("step").toInt(-1), 5);
        QCOMPARE(progress.value("finished").toBool(false), true);
    }
};

VELMO_TEST_CLASS(FirstLaunchSetUpTest)
#include "FirstLaunchSetUpTest.moc"
