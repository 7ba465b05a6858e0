// ctest-labels: x11, dbus
// A data folder on a disk the system remounted read-only (here a real one: a tmpfs
// remounted) is not a folder another Velmo holds. The built application shows a window
// that names the folder, the home written "~", on a real X server: with meetings to read it
// runs on read-only (the meetings list, starting a meeting refused); with nothing to read
// the notice is all there is, and closing it ends the launch with status 1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/LaunchHome.h"
#include "support/PageFixture.h"
#include "support/SmallDisk.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class ReadOnlyFolderLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    QString display;
    std::unique_ptr<test::LaunchHome> launch;

    QProcessEnvironment environment() const { return launch->environmentWithoutEngine(display); }
    QString log() const { return launch->log(); }
    bool waitForLog(const QString& text) { return launch->waitForLog(text); }
    QString run(const QString& program, const QStringList& args) {
        QProcessEnvironment titles;
        titles.insert("LC_ALL", "C.UTF-8");  // the title's Korean as it is, not escaped
        return launch->run(display, program, args, titles);
    }
    void send(const QString& command) { launch->send("ro", command); }
    // The visible window whose title says a folder cannot be written (empty if none came).
    QString noticeWindow() {
        QStringList seen;
        test::waitUntil([&] {
            seen = run("xdotool", {"search", "--onlyvisible", "--name", "폴더에 쓸 수 없어요$"}).split('\n', Qt::SkipEmptyParts);
            return seen.size() == 1;
        }, 30000);
        return seen.size() == 1 ? seen.first() : QString();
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

    void theNoticeNamesTheFolder_data() {
        QTest::addColumn<bool>("meetings");
        QTest::newRow("meetings to read") << true;
        QTest::newRow("nothing to read") << false;
    }
    void theNoticeNamesTheFolder() {
        QFETCH(bool, meetings);
        const QString data = launch->filePath("data");
        QVERIFY(QDir().mkpath(data));
        test::SmallDisk disk(data, 4096);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        QString newest;
        if (meetings) {
            // Written through the real library before the disk turns read-only.
            test::PageFixture fixture(data + "/Velmo");
            SavedMeeting older = fixture.base(24 * 40);
            older.title = QStringLiteral("분기 계획");
            fixture.putWritten(older);
            SavedMeeting last = fixture.base(0.5);
            last.title = QStringLiteral("주간 제품 회의");
            fixture.putWritten(last);
            newest = last.id;
        }
        // The remount waits for the files just written to be closed (a writer thread of
        // the library may still hold one for a moment).
        QVERIFY(test::waitUntil([&] { return disk.setReadOnly(true); }, 10000));

        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--debug-control", "--debug-channel", "ro", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        const QString window = noticeWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(log()));
        const QString title = run("xprop", {"-id", window, "_NET_WM_NAME"});
        QVERIFY2(title.contains("\"~/data/Velmo/meetings 폴더에 쓸 수 없어요\""), qPrintable(title));
        QVERIFY2(log().contains("data folder not writable: ~/data/Velmo/meetings: "), qPrintable(log()));

        if (meetings) {
            // The meetings are read: the main window opens on the newest one.
            QVERIFY2(waitForLog("launch finished"), qPrintable(log()));
            QVERIFY(waitForLog("debug control on"));
            send("main");
            QVERIFY2(waitForLog("main window made: page " + newest), qPrintable(log().right(1500)));
            // Starting a meeting is off.
            send("start");
            QVERIFY2(waitForLog("meeting not started: the data folder cannot be written"), qPrintable(log().right(1500)));
            app.terminate();
            QVERIFY(app.waitForFinished(30000));
            QCOMPARE(app.exitCode(), 0);
        } else {
            // The notice is all there is; closing it ends the launch.
            QVERIFY(!log().contains("launch finished"));
            // Its button, pressed with the pointer (a key sent to a window that goes away
            // on the press can leave the key held on the server for the tests after).
            const QString geometry = run("xdotool", {"getwindowgeometry", window});
            const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(geometry);
            QVERIFY2(size.hasMatch(), qPrintable(geometry));
            const int x = size.captured(1).toInt() - 24 - 20;
            const int y = size.captured(2).toInt() - 24 - 14;
            run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y)});
            run("xdotool", {"click", "1"});
            if (!app.waitForFinished(30000)) {
                app.kill();
                app.waitForFinished();
                QFAIL(qPrintable("the notice did not close: " + log()));
            }
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 1);
            QVERIFY(log().contains("folder notice closed"));
            QVERIFY(!log().contains("launch finished"));
        }
    }

    // A file where the data folder belongs is no other Velmo's doing: the launch names the
    // path that is not a folder in the notice window (a launch from the menu has no
    // terminal) instead of refusing on the terminal as if the folder were in use.
    void aFileWhereTheDataFolderBelongsIsNamed() {
        QVERIFY(QDir().mkpath(launch->filePath("data")));
        QFile file(launch->filePath("data/Velmo"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QProcess app;
        app.setProcessEnvironment(environment());
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QStringList seen;
        test::waitUntil([&] {
            seen = run("xdotool", {"search", "--onlyvisible", "--name", "폴더가 아니에요$"}).split('\n', Qt::SkipEmptyParts);
            return seen.size() == 1 || app.state() == QProcess::NotRunning;
        }, 30000);
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(seen.size() == 1, qPrintable(log() + errors));
        const QString title = run("xprop", {"-id", seen.first(), "_NET_WM_NAME"});
        QVERIFY2(title.contains("\"~/data/Velmo는 폴더가 아니에요\""), qPrintable(title));
        QVERIFY2(log().contains("data folder not a folder: ~/data/Velmo; launch refused"), qPrintable(log()));
        QVERIFY2(!errors.contains("in use by another Velmo"), qPrintable(errors));
        QVERIFY(!log().contains("launch finished"));
        // The file is left as it was.
        QVERIFY(QFileInfo(launch->filePath("data/Velmo")).isFile());
        app.terminate();
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished();
            QFAIL(qPrintable("the launch did not end: " + log()));
        }
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
    }
};

VELMO_TEST_CLASS(ReadOnlyFolderLaunchTest)
#include "ReadOnlyFolderLaunchTest.moc"
