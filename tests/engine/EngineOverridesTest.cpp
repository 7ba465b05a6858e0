// The developer's stored overrides at the next engine start: the threshold rules, and the
// stand-in engine's echo of the environment and working folder after a restart.
// ctest-labels: engine-process
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineOverrides.h"
#include "engine/link/EngineProcess.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;
using Threshold = EngineOverrides::Threshold;

// Covers the way of a developer setting from its stored text to the engine: first the parsing of a
// threshold by itself, then a real start and restart whose received environment is read back from
// the echo file. The second test shares the process environment and the standard UserDefaults with
// other code, so it clears what it depends on first and removes its stored keys at the end.
class EngineOverridesTest : public QObject {
    Q_OBJECT

    QJsonObject lastLaunch(const QString& echo) const {
        // A launch adds one JSON line to the echo file, so the last line belongs to the newest
        // engine. A file that cannot be opened gives an empty object, in which later lookups find
        // nothing.
        QFile f(echo);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

private slots:
    // Three outcomes are told apart: valid with a value, valid without one (no override wanted),
    // and invalid. Limits are 0 and 1, both included.
    void thresholds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("value");  // empty: no override
        // A decimal comma is accepted and becomes a point, since the engine is given "0.5" either
        // way.
        QTest::newRow("comma") << "0,5" << true << "0.5";
        QTest::newRow("spaces around") << " 0.5 " << true << "0.5";
        QTest::newRow("line break after") << "0.25\n" << true << "0.25";
        QTest::newRow("one") << "1" << true << "1";
        QTest::newRow("zero") << "0" << true << "0";
        // The number is checked but the text is handed on, so "-0" stays "-0" and is not rewritten
        // as "0".
        QTest::newRow("negative zero") << "-0" << true << "-0";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("blanks") << " \t " << true << "";
        QTest::newRow("above one") << "1.01" << false << "";
        QTest::newRow("below zero") << "-0.1" << false << "";
        QTest::newRow("word") << "abc" << false << "";
        QTest::newRow("trailing letter") << "0.5x" << false << "";
        QTest::newRow("nan") << "nan" << false << "";
        QTest::newRow("inf") << "inf" << false << "";
        QTest::newRow("hexadecimal") << "0x0.8p0" << false << "";
        QTest::newRow("two numbers") << "0.1 0.2" << false << "";
        // A line break is trimmed after a number, yet alone it is invalid, unlike spaces and tabs,
        // which count as an empty field.
        QTest::newRow("only a line break") << "\n" << false << "";
    }
    void thresholds() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, value);
        const Threshold t = EngineOverrides::threshold(text);
        QCOMPARE(t.valid, valid);
        QCOMPARE(t.value, value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    }

    void storedValuesReachTheEngineAtTheNextStart() {
        QTemporaryDir dir;
        const QString echo = dir.filePath("echo.jsonl");
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        qputenv("VELMO_STUB_ECHO", echo.toUtf8());
        // VELMO_ROOT would win over the stored folder, and the models and thresholds below could
        // reach the engine from the environment; all are cleared so that the stored values are the
        // one source.
        qunsetenv("VELMO_ROOT");
        for (const char* v : {"VELMO_STT_MODEL", "VELMO_ANSWER_MODEL", "VELMO_OSTREL_MODEL", "VELMO_GATE_THRESHOLD",
                              "VELMO_SHOW_THRESHOLD", "VELMO_LOG_TEXT"})
            qunsetenv(v);
        UserDefaults& d = UserDefaults::standard();
        const QString chosenRoot = dir.filePath("chosen-root");
        d.set("engineRoot", chosenRoot);

        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.setKeepsLog(false);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        // This first launch is the baseline: with nothing stored, the variables are absent, not
        // merely empty.
        QJsonObject env = lastLaunch(echo).value("env").toObject();
        for (const char* v : {"VELMO_STT_MODEL", "VELMO_GATE_THRESHOLD", "VELMO_LOG_TEXT"})
            QVERIFY2(!env.contains(v), v);  // nothing stored, nothing passed
        // Both sides are made canonical because a temporary folder can be reached through a
        // symbolic link, and the working folder may be reported by its real path.
        QCOMPARE(QDir(lastLaunch(echo).value("cwd").toString()).canonicalPath(), QDir(chosenRoot).canonicalPath());

        // The values cover trimming, an empty text that counts as unset, a plain one, a comma to
        // convert, a number above 1 to leave out, and a switch that becomes "1".
        d.set("dev.sttModel", " whisper-large ");
        d.set("dev.answerModel", "");
        d.set("dev.ostrelModel", "ostrel-2");
        d.set("dev.gateThreshold", "0,35");
        d.set("dev.showThreshold", "1.5");  // invalid: left out
        d.set("dev.debugText", true);
        // Stored values are picked up at a launch, so the running engine has to be replaced. The
        // wait that follows depends on restart() leaving the ready state at once; otherwise it
        // would end on the old engine and read the old echo line.
        engine.restart();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        env = lastLaunch(echo).value("env").toObject();
        QCOMPARE(env.value("VELMO_STT_MODEL").toString(), QStringLiteral("whisper-large"));
        QVERIFY(!env.contains("VELMO_ANSWER_MODEL"));
        QCOMPARE(env.value("VELMO_OSTREL_MODEL").toString(), QStringLiteral("ostrel-2"));
        QCOMPARE(env.value("VELMO_GATE_THRESHOLD").toString(), QStringLiteral("0.35"));
        QVERIFY(!env.contains("VELMO_SHOW_THRESHOLD"));
        QCOMPARE(env.value("VELMO_LOG_TEXT").toString(), QStringLiteral("1"));

        // VELMO_ROOT wins over the stored folder.
        const QString given = dir.filePath("given-root");
        // root() is asked directly, without another launch, while engineRoot is still stored, so
        // the two sources really compete.
        qputenv("VELMO_ROOT", given.toUtf8());
        QCOMPARE(EngineProcess::root(), given);
        for (const char* key : {"engineRoot", "dev.sttModel", "dev.answerModel", "dev.ostrelModel", "dev.gateThreshold",
                                "dev.showThreshold", "dev.debugText"})
            d.remove(key);
        engine.stop();
        qunsetenv("VELMO_STUB_ECHO");
    }
};

VELMO_TEST_CLASS(EngineOverridesTest)
#include "EngineOverridesTest.moc"
