// ctest-labels: dbus, keyring
// Under the usual umask 022, a whole replayed meeting (the application, its engine, the
// recording, the notes, the logs and the search index) leaves nothing another user could
// read: every file 0600, every folder 0700, and Velmo's own folders an earlier launch left
// open are closed. A folder the user named (--meetings-dir, VELMO_ROOT) keeps its mode.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

#include "archive/records/SavedMeeting.h"
#include "support/AppLaunch.h"
#include "support/FileMode.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// "path mode" for every file or folder under `root` (and `root` itself) that others could
// reach: a folder that is not 0700, a file that is not 0600, anything else at all.
QStringList reachableByOthers(const QString& root) {
    QStringList found;
    auto judge = [&](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return;
        const int mode = int(st.st_mode & 07777);
        const bool fine = (S_ISDIR(st.st_mode) && mode == 0700) || (S_ISREG(st.st_mode) && mode == 0600);
        if (!fine)
            found << QStringLiteral("%1 %2").arg(path).arg(mode, 4, 8, QLatin1Char('0'));
    };
    judge(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        judge(it.next());
    return found;
}

bool hasFile(const QString& root, const QString& pattern) {
    QDirIterator it(root, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

}  // namespace

class FileModesLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void aMeetingUnderUmask022LeavesNothingReadableToOthers() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        const QString app = QStringLiteral(VELMO_BIN_DIR "/velmo");
        QVERIFY(QFile::exists(app) && QFile::exists(QStringLiteral(VELMO_BIN_DIR "/velmo-engine")));
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const SpeechFixture speech;
        QVERIFY(speech.make(d));
        // An earlier version's folders, open to everyone; the meetings folder and the engine's
        // root are named by the launch.
        for (const QString& folder : {d + "/data/Velmo", d + "/meetings", d + "/root"}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        }

        auto env = AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        env.insert("VELMO_ENGINE_SCRIPT", d + "/script.json");
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const mode_t before = ::umask(022);
        velmo.start(app, {"--mode", "inperson", "--replay", d + "/speech.wav", "--meetings-dir", d + "/meetings"});
        ::umask(before);
        QVERIFY(velmo.waitForStarted(5000));

        // The replay's end ends the meeting; wait until its record is closed with its notes.
        const bool done = waitUntil(
            [&] {
                for (const QString& name : QDir(d + "/meetings").entryList({"*.json"}, QDir::Files)) {
                    QFile f(d + "/meetings/" + name);
                    if (!f.open(QIODevice::ReadOnly))
                        continue;
                    try {
                        const SavedMeeting m = SavedMeeting::decode(f.readAll());
                        if (m.end && m.notes != SavedMeeting::Notes::waiting)
                            return true;
                    } catch (const std::exception&) {
                    }
                }
                return velmo.state() == QProcess::NotRunning;
            },
            90000);
        QVERIFY(AppLaunch::ends(velmo));
        QVERIFY2(done, qPrintable(AppLaunch::log(d)));

        // What the meeting left (its record and the app's log at least; the engine's log
        // and index when it got that far): none of it open to others.
        QVERIFY(hasFile(d + "/meetings", "*.json"));
        QVERIFY(hasFile(d + "/state", "app.log"));
        QStringList reachable;
        for (const QString& root : {d + "/data/Velmo", d + "/data/applications", d + "/meetings", d + "/state", d + "/config", d + "/root"})
            reachable << reachableByOthers(root);
        // The folders the user named are the user's: they keep the mode they had.
        QCOMPARE(reachable, (QStringList{d + "/meetings 0755", d + "/root 0755"}));
    }
};

VELMO_TEST_CLASS(FileModesLaunchTest)
#include "FileModesLaunchTest.moc"
