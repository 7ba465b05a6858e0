// ctest-labels: dbus
// The built application while its screen changes size under the hidden guide (an X server
// of the test's own with openbox, its one output switched by RandR from 1920 × 1080 to
// 1280 × 720 or 1024 × 768): the guide, shown on the large screen and closed, then shown
// again on the small one (started over, or at a step), opens with its whole frame on the
// small screen; one the user had moved to the large screen's corner comes back the least
// way onto the small one, its title bar and borders on it too.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class GuideResizedScreenTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QString title = QStringLiteral("Velmo 시작하기");
    std::unique_ptr<test::PrivateDisplay> display;
    std::unique_ptr<test::LaunchHome> launch;

    QString log() const { return launch->log(); }
    QString run(const QString& program, const QStringList& args) const { return display->run(program, args); }
    void send(const QString& command) { launch->send("resize", command); }
    // The one visible window of that title ("" while there is none or several).
    QString window(const QString& name) {
        const QStringList found =
            run("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"}).split('\n', Qt::SkipEmptyParts);
        return found.size() == 1 ? found.first() : QString();
    }
    // The window's frame with what the window manager drew around it (null while the server
    // does not know the window).
    QRect frame(const QString& id) { return display->frame(id); }
    // Waits for the guide's whole frame to stand inside `area`; answers the last frame seen.
    // (The window is found anew at each look: Qt may make its X window again when the
    // screen it belongs to changes.)
    QRect settlesIn(const QRect& area) {
        QRect seen;
        test::waitUntil(
            [&] {
                const QString id = window(title);
                seen = id.isEmpty() ? QRect() : frame(id);
                return !seen.isNull() && area.contains(seen);
            },
            30000);
        return seen;
    }
    static QString text(const QRect& r) {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private slots:
    void init() {
        for (const char* tool : {"xdotool", "xwininfo", "xrandr"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
        display = std::make_unique<test::PrivateDisplay>(QSize(1920, 1080));
        if (!test::PrivateDisplay::installed())
            QSKIP("no Xvfb with openbox");
        QVERIFY2(display->ready(), qPrintable(display->why()));
        // The smaller modes the output is switched to later.
        run("xrandr", {"--newmode", "1280x720", "74.5", "1280", "1344", "1472", "1664", "720", "723", "728", "748"});
        run("xrandr", {"--addmode", "screen", "1280x720"});
        run("xrandr", {"--newmode", "1024x768", "63.5", "1024", "1072", "1176", "1328", "768", "771", "775", "798"});
        run("xrandr", {"--addmode", "screen", "1024x768"});
        const QString modes = run("xrandr", {});
        if (!modes.contains(QStringLiteral("1280x720")) || !modes.contains(QStringLiteral("1024x768")))
            QSKIP("the X server takes no second RandR mode");
    }
    void cleanup() {
        launch.reset();
        display.reset();
    }

    void guideOpensOnTheSmallerScreen_data() {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QSize>("smaller");
        // "처음 안내 다시 보기" starts the guide over; a task of the done step shows it at a step.
        QTest::newRow("started over") << QString("onboarding") << false << QSize(1280, 720);
        QTest::newRow("at a step") << QString("onboarding sources") << false << QSize(1280, 720);
        // Moved by the user to the large screen's lower right corner first.
        QTest::newRow("moved, started over, 1280 × 720") << QString("onboarding") << true << QSize(1280, 720);
        QTest::newRow("moved, at a step, 1024 × 768") << QString("onboarding sources") << true << QSize(1024, 768);
    }
    void guideOpensOnTheSmallerScreen() {
        QFETCH(QString, again);
        QFETCH(bool, moved);
        QFETCH(QSize, smaller);
        QProcess app;
        app.setProcessEnvironment(launch->environmentWithoutEngine(display->name()));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--debug-control", "--debug-channel", "resize", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(launch->waitForLog("launch finished"), qPrintable(log()));
        QVERIFY(launch->waitForLog("debug control on"));

        // The guide on the large screen, then closed.
        const QRect large(0, 0, 1920, 1080);
        send("onboarding");
        QString guide;
        QVERIFY2(test::waitUntil([&] { return !(guide = window(title)).isEmpty(); }, 30000), qPrintable(log().right(1500)));
        QRect placed = settlesIn(large);
        qInfo("guide on 1920 × 1080: %s", qPrintable(text(placed)));
        QVERIFY2(large.contains(placed), qPrintable(text(placed)));
        // (Where centring put it on the large screen reaches past the small one's foot.)
        QVERIFY2(placed.bottom() >= smaller.height(), qPrintable(text(placed)));
        if (moved) {
            // Dragged by the user to the lower right corner: past both edges of the small
            // screen. (A move the guide could take for its own, right after one of them, is
            // made again until the guide says it was the user's.)
            // A move to where the frame already stands reports nothing, so the tries alternate
            // between the corner and a place just inside it.
            const QPoint corner(large.right() + 1 - placed.width(), large.bottom() + 1 - placed.height());
            int tries = 0;
            QVERIFY2(test::waitUntil(
                         [&] {
                             const QPoint to = corner - (tries++ % 2 ? QPoint(8, 8) : QPoint());
                             run("xdotool", {"windowmove", window(title), QString::number(to.x()),
                                             QString::number(to.y())});
                             return test::waitUntil([&] { return log().contains("the guide moved by the user"); }, 2000);
                         },
                         30000),
                     qPrintable(log().right(1500)));
            placed = settlesIn(large);
            qInfo("moved to %s", qPrintable(text(placed)));
            QVERIFY2(placed.right() >= smaller.width() && placed.bottom() >= smaller.height(), qPrintable(text(placed)));
        }
        send("onboarding-close");
        QVERIFY(test::waitUntil([&] { return window(title).isEmpty(); }, 30000));

        // The screen gets smaller while the guide is hidden.
        const QString mode = QStringLiteral("%1x%2").arg(smaller.width()).arg(smaller.height());
        run("xrandr", {"--output", "screen", "--mode", mode, "--fb", mode});
        const QRect small(QPoint(0, 0), smaller);
        QVERIFY2(test::waitUntil([&] { return display->workArea() == small; }, 30000),
                 qPrintable(text(display->workArea())));

        // Shown again: its whole frame, title bar and foot row alike, on the small screen.
        send(again);
        QVERIFY2(test::waitUntil([&] { return !(guide = window(title)).isEmpty(); }, 30000), qPrintable(log().right(1500)));
        placed = settlesIn(small);
        qInfo("guide on %s: %s", qPrintable(mode), qPrintable(text(placed)));
        QVERIFY2(small.contains(placed), qPrintable(text(placed)));
        if (moved) {
            // Where the user put it, the least way onto this screen: in its lower right corner.
            QCOMPARE(placed.bottomRight(), small.bottomRight());
        } else {
            // Placed by the first rule for this screen (centred across it), not where the
            // window manager pushed the old place to.
            QVERIFY2(std::abs(placed.center().x() - small.center().x()) <= 1, qPrintable(text(placed)));
        }

        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(2000)));
    }
};

VELMO_TEST_CLASS(GuideResizedScreenTest)
#include "GuideResizedScreenTest.moc"
