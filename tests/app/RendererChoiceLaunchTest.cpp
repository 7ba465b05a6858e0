// ctest-labels: x11, dbus
// The built application on a real X server chooses its renderer before its first window:
// on the test session's display GL would be drawn by the processor (no graphics device,
// or Mesa's llvmpipe on a virtual X server), so its windows draw with Qt's software
// renderer, as the render loop's own frame lines show; a renderer the user names still
// wins. The choice is logged once.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class RendererChoiceLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    QString display;
    std::unique_ptr<test::LaunchHome> launch;

private slots:
    void init() {
        display = QString::fromLatin1(qgetenv("VELMO_TEST_DISPLAY"));
        if (display.isEmpty())
            QSKIP("needs the test session's X server");
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() { launch.reset(); }

    void windowsDrawWithTheChosenRenderer_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("software");
        // The test display is Xvfb: whatever the machine's device, its GL is llvmpipe.
        QTest::newRow("chosen") << "" << "" << "renderer: software (" << true;
        QTest::newRow("the user's QT_QUICK_BACKEND") << "QT_QUICK_BACKEND" << "software"
                                                     << "renderer: as the user set it (QT_QUICK_BACKEND=software)" << true;
        QTest::newRow("the user's QSG_RHI_BACKEND") << "QSG_RHI_BACKEND" << "opengl"
                                                    << "renderer: as the user set it (QSG_RHI_BACKEND=opengl)" << false;
    }
    void windowsDrawWithTheChosenRenderer() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, logged);
        QFETCH(bool, software);
        QProcessEnvironment env = launch->environmentWithoutEngine(display);
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("QSG_RHI_BACKEND"));
        if (!variable.isEmpty())
            env.insert(variable, value);
        // Every render loop writes one line per frame, naming itself.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        QProcess app;
        app.setProcessEnvironment(env);
        QByteArray errors;
        QObject::connect(&app, &QProcess::readyReadStandardError, &app, [&] { errors += app.readAllStandardError(); });
        app.start(binary, {"--meetings-dir", launch->filePath("meetings"), "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(launch->waitForLog(QStringLiteral("launch finished")), qPrintable(launch->log()));
        // A window (the guide or the island) has drawn.
        QVERIFY2(test::waitUntil([&] { return errors.count("rendered") >= 3; }, 60000), errors.right(2000).constData());
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        errors += app.readAllStandardError();

        const QString log = launch->log();
        QCOMPARE(log.count(QStringLiteral("renderer: ")), 1);
        QVERIFY2(log.contains(logged), qPrintable(log));
        int frames = 0;
        int softwareFrames = 0;
        for (const QByteArray& line : errors.split('\n')) {
            if (!line.toLower().contains("frame rendered"))
                continue;
            ++frames;
            softwareFrames += line.contains("'software' renderloop");
        }
        QVERIFY2(frames > 0, errors.right(2000).constData());
        QCOMPARE(softwareFrames, software ? frames : 0);
    }
};

VELMO_TEST_CLASS(RendererChoiceLaunchTest)
#include "RendererChoiceLaunchTest.moc"
