// The settings a launch's environment gives, which a Velmo already running cannot take:
// which of them a handed-over launch names, and the note that says how to quit the
// running one on this desktop.
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

#include "app/LaunchSettings.h"
#include "platform/Endpoints.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QProcessEnvironment envOf(const QStringList& pairs) {
    QProcessEnvironment env;
    for (const QString& pair : pairs)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    return env;
}

}  // namespace

class LaunchSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // One table: every setting read at launch is named when the running Velmo does not
    // have it with the same value, whatever part of Velmo reads it.
    void unapplied_data() {
        QTest::addColumn<QStringList>("launch");
        QTest::addColumn<QStringList>("running");  // "?" alone: the running environment is unknown
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("relay address") << QStringList{"VELMO_RELAY_URL=https://relay.example"} << none
                                       << QStringList{"VELMO_RELAY_URL"};
        QTest::newRow("update feed") << QStringList{"VELMO_UPDATE_FEED_URL=https://feed.example/f.json"} << none
                                     << QStringList{"VELMO_UPDATE_FEED_URL"};
        QTest::newRow("transcription model") << QStringList{"VELMO_STT_MODEL=whisper-1"} << none
                                             << QStringList{"VELMO_STT_MODEL"};
        QTest::newRow("account address") << QStringList{"VELMO_ACCOUNT_URL=https://a.example"} << none
                                         << QStringList{"VELMO_ACCOUNT_URL"};
        QTest::newRow("models address") << QStringList{"VELMO_MODELS_URL=https://m.example"} << none
                                        << QStringList{"VELMO_MODELS_URL"};
        QTest::newRow("google sign-in") << QStringList{"VELMO_GOOGLE_AUTH_URL=https://g.example"} << none
                                        << QStringList{"VELMO_GOOGLE_AUTH_URL"};
        QTest::newRow("analytics host") << QStringList{"VELMO_ANALYTICS_URL=https://s.example"} << none
                                        << QStringList{"VELMO_ANALYTICS_URL"};
        QTest::newRow("model folders and packs")
            << QStringList{"VELMO_MODEL_DIR=/m", "VELMO_MODEL_URL=https://p.example", "VELMO_VOICE_MODEL=/v.onnx"} << none
            << QStringList{"VELMO_MODEL_URL", "VELMO_VOICE_MODEL", "VELMO_MODEL_DIR"};
        QTest::newRow("programs and files")
            << QStringList{"VELMO_ENGINE_BIN=/e", "VELMO_GH=/gh", "VELMO_BUNDLE_INFO=/b.json",
                           "VELMO_GDRIVE_CLIENT_FILE=/g.json"}
            << none << QStringList{"VELMO_BUNDLE_INFO", "VELMO_GDRIVE_CLIENT_FILE", "VELMO_ENGINE_BIN", "VELMO_GH"};
        QTest::newRow("engine tuning and folder")
            << QStringList{"VELMO_GATE_THRESHOLD=0.5", "VELMO_SLACK_CONFIG=/s.json", "VELMO_ROOT=/r"} << none
            << QStringList{"VELMO_GATE_THRESHOLD", "VELMO_SLACK_CONFIG", "VELMO_ROOT"};
        // What the running Velmo has already is no lost setting; another value is.
        QTest::newRow("same as the running one") << QStringList{"VELMO_ROOT=/r", "VELMO_RELAY_URL=https://r.example"}
                                                 << QStringList{"VELMO_ROOT=/r", "VELMO_RELAY_URL=https://r.example"}
                                                 << QStringList{};
        QTest::newRow("another value") << QStringList{"VELMO_ROOT=/r", "VELMO_RELAY_URL=https://r.example"}
                                       << QStringList{"VELMO_ROOT=/r", "VELMO_RELAY_URL=https://other.example"}
                                       << QStringList{"VELMO_RELAY_URL"};
        QTest::newRow("running one unknown") << QStringList{"VELMO_ROOT=/r"} << QStringList{"?"}
                                             << QStringList{"VELMO_ROOT"};
        QTest::newRow("empty is none") << QStringList{"VELMO_STT_MODEL=", "VELMO_RELAY_URL="} << none << QStringList{};
        // Only how Velmo was started, or that tests run it: nothing to apply.
        QTest::newRow("no settings") << QStringList{"LANG=ko_KR.UTF-8", "VELMO_LOGIN_ITEM=1", "VELMO_TEST_RUN=1"}
                                     << none << QStringList{};
    }
    void unapplied() {
        QFETCH(QStringList, launch);
        QFETCH(QStringList, running);
        QFETCH(QStringList, expected);
        const std::optional<QProcessEnvironment> runningEnv =
            running == QStringList{"?"} ? std::nullopt : std::optional(envOf(running));
        QCOMPARE(LaunchSettings::unapplied(envOf(launch), runningEnv), expected);
    }

    // Every outside service of the shipped bundle information can be named for one run,
    // so each override is in the table.
    void everyServiceOfTheBundle() {
        const QJsonObject bundle = Endpoints::load(QStringLiteral(":/platform/bundle-info.json"), {});
        const QStringList endpoints = bundle.value("endpoints").toObject().keys();
        QVERIFY(endpoints.contains("relay"));
        const QStringList names = LaunchSettings::names();
        for (const QString& service : endpoints)
            QVERIFY2(names.contains(Endpoints::overrideVariable(service)), qPrintable(service));
        QVERIFY(names.contains("VELMO_OPENROUTER_DIRECT_URL"));
    }

    // Every variable the engine's help names reaches the engine from the launch's
    // environment, except what Velmo sets for every engine it starts.
    void everyVariableOfTheEngine() {
        QProcess engine;
        engine.start(QStringLiteral(VELMO_BIN_DIR "/velmo-engine"), {"--help"});
        QVERIFY(engine.waitForFinished(30000));
        const QString help = QString::fromUtf8(engine.readAllStandardOutput() + engine.readAllStandardError());
        QSet<QString> mentioned;
        static const QRegularExpression variable(QStringLiteral("VELMO_[A-Z_]+"));
        for (auto it = variable.globalMatch(help); it.hasNext();)
            mentioned.insert(it.next().captured());
        QVERIFY2(mentioned.size() > 10, qPrintable(help));
        const QSet<QString> setByVelmo{"VELMO_ENGINE_TOKEN", "VELMO_OPENROUTER_URL", "VELMO_OSTREL_URL",
                                       "VELMO_GITHUB_MODE", "VELMO_GITHUB_TOKEN", "VELMO_KEY_FILES"};
        const QStringList names = LaunchSettings::names();
        for (const QString& v : mentioned)
            QVERIFY2(setByVelmo.contains(v) || names.contains(v), qPrintable(v));
    }

    // The running Velmo's environment is read from the kernel's copy.
    void environmentOfAProcess() {
        const std::optional<QProcessEnvironment> own = LaunchSettings::environmentOf(::getpid());
        QVERIFY(own);
        QCOMPARE(own->value("PATH"), QProcessEnvironment::systemEnvironment().value("PATH"));
        QVERIFY(!LaunchSettings::environmentOf(0));
        QVERIFY(!LaunchSettings::environmentOf(-1));
    }

    // The note names the settings and the way to quit this desktop has.
    void note_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("how");
        QTest::newRow("tray") << true << "(the tray menu's \"Velmo 종료\", or Ctrl+Q in its main window)";
        QTest::newRow("no tray")
            << false << "(click Velmo at the top of the screen and choose \"Velmo 종료\", or press Ctrl+Q in its main window)";
    }
    void note() {
        QFETCH(bool, tray);
        QFETCH(QString, how);
        const QString text = LaunchSettings::note({"VELMO_RELAY_URL", "VELMO_STT_MODEL"}, tray, "~/.config/velmo/bundle.json");
        QCOMPARE(text, "velmo: Velmo is already running, so this launch's settings were not applied: VELMO_RELAY_URL, "
                       "VELMO_STT_MODEL\nvelmo: to apply them, quit the running Velmo first " +
                           how +
                           ", then start it again with them; the AI service and its models can also be named in "
                           "~/.config/velmo/bundle.json\n");
    }
};

VELMO_TEST_CLASS(LaunchSettingsTest)
#include "LaunchSettingsTest.moc"
