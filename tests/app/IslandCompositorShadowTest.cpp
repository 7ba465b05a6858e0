// ctest-labels: dbus, serial
// The built application on an X server of the test's own with openbox and a compositing
// manager that draws shadows under windows, started afresh before each launch: xcompmgr
// -c, and picom with the shadows of its sample configuration. The island's window is larger
// than what it draws, and no shadow shows through the pixels it leaves clear around the
// idle pill, nor anywhere around the window. xcompmgr made the shadow of a window sized
// before it was mapped without looking at its alpha channel, and the idle pill sat in a dark
// box of the whole window until the window was next resized; what of that shadow it had
// drawn past the window then stayed on the screen, a dark box around the window, since
// xcompmgr draws again only a window's own area once it has dropped its shadow; picom
// reads the window's wish for no shadow on the top-level window, which openbox's frame is,
// and drew a shadowed box of the whole window, growing with the chooser, while the wish
// stood only on the window itself.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "support/LaunchHome.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

bool nearColour(QRgb a, QRgb b, int by) {
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by && std::abs(qBlue(a) - qBlue(b)) <= by;
}
QString colourName(QRgb c) { return QColor(c).name(); }

// Pixels within 40 px outside a window that are darker than the desktop by 12 or more (a
// shadow's reach, with room).
int darkerAround(const QImage& shot, const QRect& window, QRgb desktop) {
    const QRect around = window.adjusted(-40, -40, 40, 40).intersected(shot.rect());
    int count = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            count += !window.contains(x, y) && qGray(shot.pixel(x, y)) + 12 <= qGray(desktop);
    return count;
}

}  // namespace

class IslandCompositorShadowTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<test::LaunchHome> launch;

    QString run(const QString& program, const QStringList& args) const { return display->run(program, args); }
    // The island's window: the one of the launch that stays out of the task bar.
    QString island() {
        for (const QString& id : run("xdotool", {"search", "--onlyvisible", "--name", "^Velmo$"}).split('\n', Qt::SkipEmptyParts))
            if (run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"))
                return id;
        return {};
    }
    // The screen as the compositor shows it (null when the grab failed).
    QImage grab() {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-f", "x11grab", "-video_size", "1280x200", "-i",
                                           display->name() + QStringLiteral("+0,0"), "-frames:v", "1", "-f", "image2pipe",
                                           "-vcodec", "png", "-"});
        p.waitForFinished(30000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void init() {
        for (const char* tool : {"xdotool", "xwininfo", "xprop", "ffmpeg"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
        if (!test::PrivateDisplay::installed())
            QSKIP("no Xvfb with openbox");
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() {
        launch.reset();
        display.reset();
    }

    void noShadowInTheEmptyArea_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("xcompmgr -c") << QStringLiteral("xcompmgr") << QStringList{"-c"};
        // The shadows of picom's sample configuration; drawn by the processor (no GL here).
        QTest::newRow("picom") << QStringLiteral("picom")
                               << QStringList{"--config", "/dev/null", "--shadow", "--shadow-radius", "7", "--shadow-offset-x",
                                              "-7", "--shadow-offset-y", "-7", "--shadow-exclude", "_GTK_FRAME_EXTENTS@:c",
                                              "--backend", "xrender"};
    }
    // Launched three times, each under a compositor started afresh: the island's empty
    // area shows the desktop as the compositor draws it beside the island.
    void noShadowInTheEmptyArea() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(program)));
        display = std::make_unique<test::PrivateDisplay>(QSize(1280, 720));
        QVERIFY2(display->ready(), qPrintable(display->why()));
        for (int i = 0; i < 3; ++i) {
            QProcess compositor;
            QProcessEnvironment cenv = QProcessEnvironment::systemEnvironment();
            cenv.insert("DISPLAY", display->name());
            compositor.setProcessEnvironment(cenv);
            compositor.setProcessChannelMode(QProcess::ForwardedChannels);
            compositor.start(program, arguments);
            QVERIFY(compositor.waitForStarted(5000));
            auto stopCompositor = qScopeGuard([&] {
                compositor.terminate();
                compositor.waitForFinished(5000);
            });
            // Running once it has made its window, after taking the compositing selection.
            const QString named = QStringLiteral("\"%1\"").arg(program);
            QVERIFY(test::waitUntil([&] { return run("xwininfo", {"-root", "-tree"}).contains(named); }, 30000));

            const QString tag = QStringLiteral("launch%1").arg(i);
            QProcessEnvironment env = launch->environmentWithoutEngine(display->name());
            env.insert("XDG_STATE_HOME", launch->filePath("state-" + tag));
            // Started at login: no main window stands behind the island, and whatever is left
            // drawn around it shows on the desktop.
            env.insert("VELMO_LOGIN_ITEM", "1");
            // The guide finished: only the island shows.
            const QString config = launch->filePath("config-" + tag);
            QDir().mkpath(config + "/velmo");
            QFile settings(config + "/velmo/defaults.json");
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(R"({"onboarding.progress":{"step":6,"finished":true,"skipped":[],"notify":[],"callAudioLater":false}})");
            settings.close();
            env.insert("XDG_CONFIG_HOME", config);
            QProcess app;
            app.setProcessEnvironment(env);
            app.setProcessChannelMode(QProcess::ForwardedChannels);
            app.start(binary, {"--no-source"});
            QVERIFY(app.waitForStarted(5000));
            auto quit = qScopeGuard([&] { test::AppLaunch::ends(app); });
            const auto log = [&] { return test::AppLaunch::log(launch->path(), tag); };
            QVERIFY2(test::waitUntil([&] { return log().contains(QStringLiteral("launch finished")); }, test::kPatienceMs),
                     qPrintable(log()));

            // The island's window at rest, its pill drawn in its middle.
            QRect frame;
            QVERIFY(test::waitUntil(
                [&] {
                    const QString id = island();
                    frame = id.isEmpty() ? QRect() : display->frame(id);
                    return !frame.isNull() && frame.height() < 120;
                },
                30000));
            // The window's left end, well clear of the pill and its own soft shadow, and the
            // desktop beside the window, past where any shadow of it would reach.
            const QPoint empty(frame.left() + 12, frame.center().y());
            const QPoint desktop(frame.left() - 60, frame.bottom() + 60);
            QImage shot;
            const bool clear = test::waitUntil(
                [&] {
                    shot = grab();
                    return !shot.isNull() && nearColour(shot.pixel(empty), shot.pixel(desktop), 6);
                },
                15000);
            QVERIFY2(clear, qPrintable(QStringLiteral("launch %1: the island's empty area shows %2, the desktop %3")
                                           .arg(i + 1)
                                           .arg(colourName(shot.isNull() ? 0 : shot.pixel(empty)),
                                                colourName(shot.isNull() ? 0 : shot.pixel(desktop)))));
            // And it stays so, counted over grabs, and so does the desktop all around the window
            // as far as a shadow of it reaches: nothing there is darker than the desktop.
            int dark = 0;
            int darkAround = 0;
            for (int n = 0; n < 5; ++n) {
                shot = grab();
                dark += shot.isNull() || !nearColour(shot.pixel(empty), shot.pixel(desktop), 6);
                darkAround = std::max(darkAround, shot.isNull() ? 1 : darkerAround(shot, frame, shot.pixel(desktop)));
            }
            QCOMPARE(dark, 0);
            QVERIFY2(darkAround == 0, qPrintable(QStringLiteral("launch %1: %2 pixels darker than the desktop around the window")
                                                     .arg(i + 1)
                                                     .arg(darkAround)));
            quit.dismiss();
            QVERIFY(test::AppLaunch::ends(app));
        }
    }
};

VELMO_TEST_CLASS(IslandCompositorShadowTest)
#include "IslandCompositorShadowTest.moc"
