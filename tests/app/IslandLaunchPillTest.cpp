// ctest-labels: x11, dbus, serial
// The built application launched again and again on the test session's X server (openbox,
// no compositing manager), a light desktop behind it, the guide finished and the
// text size switched between launches (160 %, 100 %): every launch's island shows its idle
// pill whole, as the gallery draws it without a compositor. At launch the island asks for a
// larger window and moves the pill into it, and Qt's software renderer draws that frame at
// the new size before the window manager has resized the window; the part of the pill past
// the old edge was taken as painted when the server reported it, and stayed black.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <optional>

#include "support/AppLaunch.h"
#include "support/LaunchHome.h"
#include "support/Patience.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The desktop's colour: light, as the one the pill was seen broken on.
const QRgb desktop = qRgb(0xdc, 0xe6, 0xf0);
// The top of the screen, where the island stands.
const QRect top(0, 0, 1920, 120);

int luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }
bool near(QRgb a, QRgb b, int by) {
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by && std::abs(qBlue(a) - qBlue(b)) <= by;
}

// The box of the pixels that are not `background`.
QRect drawnBox(const QImage& image, QRgb background) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(image.pixel(x, y), background, 10))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// What the pill shows past its eyes (which move on their own): its frame's size, and the
// pixels of its content (the words and the chevron) that are dark, and those that are
// black, counted in a band inside the pill. `rim` is how far the glass's edge reaches past
// the pill: the gallery draws it whole, the island's window is cut to the pill's frame.
struct Content {
    QSize size;
    int dark = 0;
    int black = 0;
};

std::optional<Content> content(const QImage& image, QRgb background, double rim) {
    const QRect box = drawnBox(image, background);
    if (box.width() < 100 || box.height() < 30)
        return std::nullopt;
    const QRectF frame = QRectF(box).adjusted(rim, rim, -rim, -rim);
    // The pill is 38 tall; its eyes take its first 46 pixels, its round end the last 19.
    const QRect band(int(std::lround(frame.left() + 52)), int(std::lround(frame.center().y() - 12)),
                     int(std::lround(frame.width() - 52 - 14)), 24);
    Content c;
    c.size = frame.size().toSize();
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            c.dark += luma(p) < 110;
            c.black += qRed(p) < 16 && qGreen(p) < 16 && qBlue(p) < 16;
        }
    return c;
}

QString text(const Content& c) {
    return QStringLiteral("%1×%2, %3 dark, %4 black").arg(c.size.width()).arg(c.size.height()).arg(c.dark).arg(c.black);
}

}  // namespace

class IslandLaunchPillTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QString gallery = QStringLiteral(VELMO_BIN_DIR "/velmo-gallery");
    QString display;
    std::unique_ptr<test::LaunchHome> launch;

    // The settings of a launch: the guide finished, the text size given.
    void writeSettings(const QString& configHome, double textScale) {
        QDir().mkpath(configHome + QStringLiteral("/velmo"));
        const QJsonObject progress{{"step", 6}, {"finished", true}, {"skipped", QJsonArray{}}, {"notify", QJsonArray{}},
                                   {"callAudioLater", false}};
        QFile file(configHome + QStringLiteral("/velmo/defaults.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"onboarding.progress", progress}, {"textScale", textScale}}).toJson());
    }

    // The gallery's idle pill without a compositor, at that text size.
    QImage galleryPill(double textScale) {
        const QString config = launch->filePath(QStringLiteral("gallery-config-%1").arg(textScale));
        writeSettings(config, textScale);
        const QString out = launch->filePath(QStringLiteral("gallery-%1.png").arg(textScale));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        p.setProcessEnvironment(env);
        p.start(gallery, {"--scene", "island/pill-idle-no-compositor", "--grab", out});
        p.waitForFinished(test::kPatienceMs);
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    // The top of the screen as the server shows it (null when the grab failed).
    QImage grabTop() {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-f", "x11grab", "-video_size",
                                           QStringLiteral("%1x%2").arg(top.width()).arg(top.height()), "-i",
                                           display + QStringLiteral("+0,0"), "-frames:v", "1", "-f", "image2pipe",
                                           "-vcodec", "png", "-"});
        p.waitForFinished(30000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void init() {
        display = QString::fromLatin1(qgetenv("VELMO_TEST_DISPLAY"));
        if (display.isEmpty())
            QSKIP("needs the test session's X server");
        for (const char* tool : {"ffmpeg", "xsetroot"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
        launch = std::make_unique<test::LaunchHome>();
        if (!launch->hasBus())
            QSKIP("no dbus-daemon to run a private bus");
        launch->run(display, QStringLiteral("xsetroot"), {"-solid", QColor(desktop).name()});
    }
    void cleanup() {
        // The server's own root again, for the tests after this one.
        if (launch)
            launch->run(display, QStringLiteral("xsetroot"), {"-def"});
        launch.reset();
    }

    void idlePillIsWholeAtEveryLaunch() {
        const double scales[] = {1.6, 1.0};
        std::optional<Content> expected[2];
        for (int s = 0; s < 2; ++s) {
            expected[s] = content(galleryPill(scales[s]), qRgb(255, 255, 255), 1.5);
            QVERIFY2(expected[s], "the gallery drew no pill");
            qInfo("gallery at %.1f: %s", scales[s], qPrintable(text(*expected[s])));
        }
        for (int i = 0; i < 8; ++i) {
            const int s = i % 2;
            const QString tag = QStringLiteral("launch%1").arg(i);
            QProcessEnvironment env = launch->environment(display);
            const QString config = launch->filePath(QStringLiteral("config-") + tag);
            writeSettings(config, scales[s]);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            env.insert(QStringLiteral("XDG_STATE_HOME"), launch->filePath(QStringLiteral("state-") + tag));
            env.insert(QStringLiteral("VELMO_ROOT"), launch->filePath(QStringLiteral("root-") + tag));
            QProcess app;
            app.setProcessEnvironment(env);
            app.setProcessChannelMode(QProcess::ForwardedChannels);
            app.start(binary, {"--no-source"});
            QVERIFY(app.waitForStarted(5000));
            const auto log = [&] { return test::AppLaunch::log(launch->path(), tag); };
            QVERIFY2(test::waitUntil([&] { return log().contains(QStringLiteral("launch finished")); }, test::kPatienceMs),
                     qPrintable(log()));

            // The island settles with its pill drawn as the gallery draws it. A pill drawn
            // broken stays so: the wait ends without it.
            std::optional<Content> seen;
            QImage shot;
            const Content& want = *expected[s];
            const bool whole = test::waitUntil(
                [&] {
                    shot = grabTop();
                    seen = content(shot, desktop, 0);
                    return seen && std::abs(seen->size.width() - want.size.width()) <= 2 &&
                           std::abs(seen->size.height() - want.size.height()) <= 2 &&
                           std::abs(seen->dark - want.dark) <= std::max(30, want.dark * 3 / 4) && seen->black <= want.black + 4;
                },
                20000);
            if (!whole)
                shot.save(launch->filePath(tag + QStringLiteral(".png")));
            app.terminate();
            QVERIFY(app.waitForFinished(30000));
            QVERIFY2(whole, qPrintable(QStringLiteral("launch %1 at %2: the pill showed %3, the gallery's %4")
                                           .arg(i + 1)
                                           .arg(scales[s])
                                           .arg(seen ? text(*seen) : QStringLiteral("nothing"), text(want))));
            qInfo("launch %d at %.1f: %s", i + 1, scales[s], qPrintable(text(*seen)));
        }
    }
};

VELMO_TEST_CLASS(IslandLaunchPillTest)
#include "IslandLaunchPillTest.moc"
