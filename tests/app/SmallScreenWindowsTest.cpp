// ctest-labels: dbus
// The built application on small screens (1366 × 768 and 1280 × 720, an X server of the
// test's own with openbox): the main window, with its settings, and the guide open with
// their whole frame, title bar included, on the screen, also when the kept size is larger
// than the screen, and the main window comes back on screen after it was left half off it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class SmallScreenWindowsTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<test::LaunchHome> launch;

    QString log() const { return launch->log(); }
    bool waitForLog(const QString& text) { return launch->waitForLog(text); }
    QString run(const QString& program, const QStringList& args) const { return display->run(program, args); }
    void send(const QString& command) { launch->send("w1", command); }
    // The one visible window of that title ("" while there is none or several).
    QString window(const QString& title) {
        const QStringList found = run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                                      .split('\n', Qt::SkipEmptyParts);
        return found.size() == 1 ? found.first() : QString();
    }
    QRect workArea() { return display->workArea(); }
    // The window's frame on the screen, once the window manager has framed it (null
    // before).
    QRect frame(const QString& id) { return display->frame(id, true); }
    // Waits for the window's whole frame to stand inside the work area; answers the last
    // frame seen.
    QRect settlesInside(const QString& id) {
        QRect seen;
        test::waitUntil(
            [&] {
                seen = frame(id);
                return !seen.isNull() && workArea().contains(seen);
            },
            30000);
        return seen;
    }
    static QString text(const QRect& r) {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private slots:
    void init() {
        if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("needs xdotool and xwininfo");
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() {
        launch.reset();
        display.reset();
    }

    void windowsOpenOnTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("1366 × 768, the first size") << QSize(1366, 768) << QSize(1200, 780);
        QTest::newRow("1280 × 720, a size kept on a larger screen") << QSize(1280, 720) << QSize(1800, 1100);
    }
    void windowsOpenOnTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(QSize, kept);
        display = std::make_unique<test::PrivateDisplay>(screen);
        if (!test::PrivateDisplay::installed())
            QSKIP("no Xvfb with openbox");
        QVERIFY2(display->ready(), qPrintable(display->why()));
        // The kept size, and no island: the main window is the one window named Velmo.
        QVERIFY(QDir().mkpath(launch->filePath("config/velmo")));
        QFile defaults(launch->filePath("config/velmo/defaults.json"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(QStringLiteral(R"({"islandAlways": false, "VelmoMain": {"width": %1, "height": %2}})")
                           .arg(kept.width())
                           .arg(kept.height())
                           .toUtf8());
        defaults.close();

        QProcess app;
        QProcessEnvironment env = launch->environmentWithoutEngine(display->name());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--debug-control", "--debug-channel", "w1", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log()));
        QVERIFY(waitForLog("debug control on"));
        const QRect area = workArea();
        QCOMPARE(area, QRect(QPoint(), screen));

        // The main window: smaller than kept, its title bar on the screen.
        send("main");
        QVERIFY2(waitForLog("main window made"), qPrintable(log().right(1500)));
        QString main;
        QVERIFY(test::waitUntil([&] { return !(main = window("Velmo")).isEmpty(); }, 30000));
        QRect placed = settlesInside(main);
        qInfo("main window: %s", qPrintable(text(placed)));
        QVERIFY2(area.contains(placed), qPrintable(text(placed) + " on " + text(area)));
        // The window took the room there is, short of the kept size only where the screen is.
        QVERIFY2(placed.width() >= std::min(kept.width(), screen.width() - 40) &&
                     placed.height() >= std::min(kept.height(), screen.height() - 60),
                 qPrintable(text(placed)));

        // The settings open over it, in it.
        send("settings general");
        QVERIFY(waitForLog("debug: settings"));
        QTest::qWait(300);
        placed = frame(main);
        QVERIFY2(area.contains(placed), qPrintable(text(placed)));

        // Left half off the screen and closed, it comes back whole on the screen.
        send("settings-close");
        // (Moved again until it stays: the window may still be placing itself for the frame
        // the window manager gave it.)
        QVERIFY(test::waitUntil(
            [&] {
                run("xdotool", {"windowmove", "--sync", main, QString::number(screen.width() - 300), "-40"});
                return !area.contains(frame(main));
            },
            30000));
        QVERIFY(launch->closeWithKeys(display->name(), main, "main window closed"));
        QVERIFY(test::waitUntil([&] { return window("Velmo").isEmpty(); }, 30000));
        send("main");
        QVERIFY(test::waitUntil([&] { return log().count("main window made") == 2; }, 30000));
        QVERIFY(test::waitUntil([&] { return !(main = window("Velmo")).isEmpty(); }, 30000));
        placed = settlesInside(main);
        qInfo("main window again: %s", qPrintable(text(placed)));
        QVERIFY2(area.contains(placed), qPrintable(text(placed) + " on " + text(area)));

        // The guide.
        send("onboarding");
        QString guide;
        QVERIFY2(test::waitUntil([&] { return !(guide = window("Velmo 시작하기")).isEmpty(); }, 30000),
                 qPrintable(log().right(1500)));
        placed = settlesInside(guide);
        qInfo("guide: %s", qPrintable(text(placed)));
        QVERIFY2(area.contains(placed), qPrintable(text(placed) + " on " + text(area)));

        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(2000)));
    }
};

VELMO_TEST_CLASS(SmallScreenWindowsTest)
#include "SmallScreenWindowsTest.moc"
