// ctest-labels: x11, dbus
// The built application on a real X server with a window manager: the main window opens
// from the hot key on the newest meeting, is made once, keeps its minimum size, survives
// its closing with the selection but not the settings, logs where a scripted click lands,
// and pins a meeting from its row's context menu into the meeting's file; without a tray
// Ctrl+Q in it quits.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/PageFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class MainWindowProcessTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    QString display;
    std::unique_ptr<test::LaunchHome> launch;

    QProcessEnvironment environment() const { return launch->environmentWithoutEngine(display); }
    QString log() const { return launch->log(); }
    bool waitForLog(const QString& text, int times = 1) { return launch->waitForLog(text, times); }
    QString run(const QString& program, const QStringList& args) { return launch->run(display, program, args); }
    void send(const QString& command) { launch->send("w1", command); }
    // The visible top-level windows named "Velmo".
    QStringList windows() { return run("xdotool", {"search", "--onlyvisible", "--name", "^Velmo$"}).split('\n', Qt::SkipEmptyParts); }
    // The one such window, from the same look that found it alone (empty if none came):
    // asking again could already see another state on a busy machine.
    QString theWindow() {
        QStringList seen;
        test::waitUntil([&] { return (seen = windows()).size() == 1; }, 30000);
        return seen.size() == 1 ? seen.first() : QString();
    }

    bool withoutIsland() {
        QFile defaults(launch->filePath("config/velmo/defaults.json"));
        return QDir().mkpath(launch->filePath("config/velmo")) && defaults.open(QIODevice::WriteOnly) &&
               defaults.write("{\"islandAlways\": false}") > 0;
    }

private slots:
    void init() {
        display = QString::fromLatin1(qgetenv("VELMO_TEST_DISPLAY"));
        if (display.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("xprop").isEmpty())
            QSKIP("needs the test session's X server, xdotool and xprop");
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() { launch.reset(); }

    void mainWindowFromTheHotKey() {
        // Two saved meetings, written through the real library into a folder of their own.
        test::PageFixture fixture(launch->filePath("fixture"));
        SavedMeeting older = fixture.base(24 * 40);
        older.title = QStringLiteral("분기 계획");
        fixture.putWritten(older);
        SavedMeeting newest = fixture.base(0.5);
        newest.title = QStringLiteral("주간 제품 회의");
        fixture.putWritten(newest);
        const QString meetings = fixture.meetingsDir();
        // No island: the main window is the one window named Velmo.
        QVERIFY(withoutIsland());

        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--meetings-dir", meetings, "--debug-control", "--debug-channel", "w1", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log()));
        QVERIFY(waitForLog("debug control on"));
        QVERIFY(waitForLog("hotkey 17/6400 registered"));

        // The hot key opens the window on the newest meeting.
        run("xdotool", {"key", "ctrl+alt+super+t"});
        QVERIFY2(waitForLog("main window made: page " + newest.id), qPrintable(log().right(1500)));
        const QString id = theWindow();
        QVERIFY2(!id.isEmpty(), qPrintable(windows().join(' ') + " / " + run("xdotool", {"search", "--name", "Velmo"})));
        QVERIFY(run("xprop", {"-id", id, "WM_NORMAL_HINTS"}).contains("minimum size: 560 by 480"));
        // Asking the window manager for less keeps the minimum.
        run("xdotool", {"windowsize", "--sync", id, "300", "200"});
        QTest::qWait(300);
        const QString geometry = run("xdotool", {"getwindowgeometry", id});
        const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(geometry);
        QVERIFY2(size.hasMatch(), qPrintable(geometry));
        QVERIFY2(size.captured(1).toInt() >= 560 && size.captured(2).toInt() >= 480, qPrintable(geometry));
        run("xdotool", {"windowsize", "--sync", id, "1100", "760"});

        // A scripted click logs what it lands on.
        send("click 10 10");
        QVERIFY(waitForLog("click 10,10 lands on "));

        // Pinning the newest meeting from its row's context menu. Below the side views and
        // the "오늘" header, the first text a click meets is the newest row's title.
        int rowY = -1;
        for (int y = 200; y < 600 && rowY < 0; y += 8) {
            send(QStringLiteral("click 150 %1").arg(y));
            const QString line = QStringLiteral("click 150,%1 lands on ").arg(y);
            QVERIFY(waitForLog(line));
            const QString text = log();
            const QString rest = text.mid(text.lastIndexOf(line) + line.size()).section('\n', 0, 0);
            if (rest.startsWith(QLatin1String("Text at y ")))
                rowY = y;
        }
        if (rowY < 0) {
            QFile dump(QDir::temp().filePath("main-window-process.log"));
            if (dump.open(QIODevice::WriteOnly))
                dump.write(log().toUtf8());
        }
        QVERIFY2(rowY > 0, "no meeting row found; the log is in main-window-process.log of the temporary folder");
        run("xdotool", {"windowactivate", "--sync", id});
        run("xdotool", {"mousemove", "--window", id, "150", QString::number(rowY), "click", "3"});
        QTest::qWait(400);
        run("xdotool", {"mousemove_relative", "--sync", "24", "14", "click", "1"});
        const QString file = QDir(meetings).filePath(newest.id + ".json");
        auto pinned = [&] {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            try {
                return SavedMeeting::decode(f.readAll()).pinned == std::optional(true);
            } catch (const std::exception&) {
                return false;
            }
        };
        QVERIFY2(test::waitUntil(pinned, 30000), qPrintable(QStringLiteral("row at %1\n").arg(rowY) + log().right(800)));

        // Settings open, another meeting selected, then the window manager closes the
        // window: the process stays, the selection survives, the settings do not.
        send("select " + older.id);
        send("settings general");
        QVERIFY(test::waitUntil([&] { return log().contains("debug: settings"); }, 30000));
        QVERIFY(launch->closeWithKeys(display, id, "main window closed"));
        QVERIFY(test::waitUntil([&] { return windows().isEmpty(); }, 30000));
        QCOMPARE(app.state(), QProcess::Running);
        // The closed window was destroyed: the hot key makes a new one, on the kept
        // selection; the old one is gone from the display and the new one is the one
        // window shown.
        run("xdotool", {"key", "ctrl+alt+super+t"});
        QVERIFY2(waitForLog("main window made: page " + older.id + "\n"), qPrintable(log().right(1500)));
        const QString reopened = theWindow();
        QVERIFY2(!reopened.isEmpty(), qPrintable(windows().join(' ')));
        const auto allWindows = [&] {
            return run("xdotool", {"search", "--name", "^Velmo$"}).split('\n', Qt::SkipEmptyParts);
        };
        QVERIFY2(reopened == id || test::waitUntil([&] { return !allWindows().contains(id); }, 30000),
                 qPrintable(id + " / " + allWindows().join(" ")));
        QVERIFY(test::waitUntil([&] { return windows() == QStringList{reopened}; }, 30000));
        QCOMPARE(log().count("main window made"), 2);

        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(2000)));
    }

    // On a desktop with no tray at all (a window manager without a system tray, a session
    // bus without a StatusNotifierWatcher) the application says so in its log, its main
    // window carries the application's icon, and Ctrl+Q in that window runs the orderly
    // quit to the end.
    void withoutATrayCtrlQInTheMainWindowQuits() {
        if (run("xprop", {"-root", "_NET_SYSTEM_TRAY_S0"}).contains("window id"))
            QSKIP("this display has a system tray");
        // No island: the main window is the one window named Velmo.
        QVERIFY(withoutIsland());

        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--meetings-dir", launch->filePath("meetings"), "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log()));
        QVERIFY2(log().contains("status item: no tray on this desktop"), qPrintable(log()));

        QVERIFY(waitForLog("hotkey 17/6400 registered"));
        run("xdotool", {"key", "ctrl+alt+super+t"});
        const QString id = theWindow();
        QVERIFY2(!id.isEmpty(), qPrintable(log().right(1500)));
        // The window manager reads the application's icon from the window.
        QVERIFY(run("xprop", {"-id", id, "_NET_WM_ICON"}).startsWith("_NET_WM_ICON(CARDINAL) = "));

        run("xdotool", {"windowactivate", "--sync", id});
        run("xdotool", {"key", "ctrl+q"});
        QVERIFY2(app.waitForFinished(60000), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(log().contains("quit: done"), qPrintable(log().right(1500)));
    }
};

VELMO_TEST_CLASS(MainWindowProcessTest)
#include "MainWindowProcessTest.moc"
