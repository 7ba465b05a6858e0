// ctest-labels: dbus
// The built application while the screens change under it (an X server of the test's own,
// 2560 × 1080, cut by RandR into two monitors side by side, with openbox): the island, the
// main window and the guide stand on the right monitor when it is removed, and each comes
// back whole onto the one left, the island to its default place at the top centre.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QString text(const QRect& r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

}  // namespace

class ScreenChangeWindowsTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QRect left{0, 0, 1280, 1080};
    const QRect right{1280, 0, 1280, 1080};
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<test::LaunchHome> launch;

    QString run(const QString& program, const QStringList& args) const { return display->run(program, args); }
    void send(const QString& command) { launch->send("screens", command); }
    QStringList windows(const QString& title) {
        return run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n', Qt::SkipEmptyParts);
    }
    bool skipsTaskbar(const QString& id) { return run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"); }
    // The island's window and the main window share the title: the island stays out of the
    // task bar.
    QString window(const QString& title, bool island = false) {
        for (const QString& id : windows(title))
            if (skipsTaskbar(id) == island)
                return id;
        return {};
    }
    QRect frame(const QString& id) { return display->frame(id); }
    // Waits until the window stands inside `area`; answers the last place seen.
    QRect settlesIn(const QString& id, const QRect& area, std::function<bool(const QRect&)> also = {}) {
        QRect seen;
        test::waitUntil(
            [&] {
                seen = frame(id);
                return !seen.isNull() && area.contains(seen) && (!also || also(seen));
            },
            30000);
        return seen;
    }

private slots:
    void init() {
        for (const char* tool : {"xdotool", "xwininfo", "xrandr"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
        display = std::make_unique<test::PrivateDisplay>(QSize(2560, 1080));
        if (!test::PrivateDisplay::installed())
            QSKIP("no Xvfb with openbox");
        QVERIFY2(display->ready(), qPrintable(display->why()));
        // Two monitors: the screen's output shows the left half, the right half is another.
        run("xrandr", {"--setmonitor", "*left", "1280/338x1080/285+0+0", "screen"});
        run("xrandr", {"--setmonitor", "right", "1280/338x1080/285+1280+0", "none"});
        if (!run("xrandr", {"--listmonitors"}).startsWith(QStringLiteral("Monitors: 2")))
            QSKIP("the X server makes no RandR monitors");
    }
    void cleanup() {
        launch.reset();
        display.reset();
    }

    void windowsFollowARemovedMonitor() {
        QProcess app;
        app.setProcessEnvironment(launch->environmentWithoutEngine(display->name()));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--debug-control", "--debug-channel", "screens", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(launch->waitForLog("launch finished"), qPrintable(launch->log()));
        QVERIFY(launch->waitForLog("debug control on"));

        // The island on the right monitor, at the top centre of it.
        QString island;
        QVERIFY(test::waitUntil([&] { return !(island = window("Velmo", true)).isEmpty(); }, 30000));
        send("move 1920 6");
        QRect placed = settlesIn(island, right);
        QVERIFY2(right.contains(placed), qPrintable(text(placed)));

        // The main window and the guide moved there by the user.
        send("main");
        QString main;
        QVERIFY2(test::waitUntil([&] { return !(main = window("Velmo")).isEmpty(); }, 30000),
                 qPrintable(launch->log().right(1500)));
        send("onboarding");
        QString guide;
        QVERIFY2(test::waitUntil([&] { return !(guide = window("Velmo 시작하기")).isEmpty(); }, 30000),
                 qPrintable(launch->log().right(1500)));
        for (const auto& [id, to] : {std::pair{main, QPoint(1300, 40)}, std::pair{guide, QPoint(1700, 300)}}) {
            // (Moved again until it stays: the window may still be placing itself for the
            // frame the window manager gave it.)
            QVERIFY(test::waitUntil(
                [&] {
                    run("xdotool", {"windowmove", "--sync", id, QString::number(to.x()), QString::number(to.y())});
                    QTest::qWait(200);
                    return right.intersects(frame(id)) && !left.intersects(frame(id));
                },
                30000));
        }

        // The right monitor goes: each window comes back whole onto the left one.
        run("xrandr", {"--delmonitor", "right"});
        QVERIFY(run("xrandr", {"--listmonitors"}).startsWith(QStringLiteral("Monitors: 1")));
        placed = settlesIn(island, left, [&](const QRect& r) { return std::abs(r.center().x() - left.center().x()) <= 1; });
        qInfo("island: %s", qPrintable(text(placed)));
        QVERIFY2(left.contains(placed) && std::abs(placed.center().x() - left.center().x()) <= 1, qPrintable(text(placed)));
        placed = settlesIn(main, left);
        qInfo("main window: %s", qPrintable(text(placed)));
        QVERIFY2(left.contains(placed), qPrintable(text(placed)));
        placed = settlesIn(guide, left);
        qInfo("guide: %s", qPrintable(text(placed)));
        QVERIFY2(left.contains(placed), qPrintable(text(placed)));

        QVERIFY2(test::AppLaunch::ends(app), qPrintable(launch->log().right(2000)));
    }
};

VELMO_TEST_CLASS(ScreenChangeWindowsTest)
#include "ScreenChangeWindowsTest.moc"
