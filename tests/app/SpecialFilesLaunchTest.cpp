// ctest-labels: dbus, keyring, serial
// Whatever sits in Velmo's own folders under the names of its files, the launch finishes
// and a SIGTERM ends the program: a FIFO (a plain open waits for a writer for ever), a link
// to an endless device and a sparse file claiming 40 GB, each put in the place of a meeting
// file, of an unfinished meeting's audio part and of its packet sidecar, and of the
// remembered people. Each is skipped with a log line naming it. A FIFO or a device link in
// the place of the log itself is set aside and a new log begun (a sparse log is only
// appended to). One launch per kind.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/CafWriter.h"
#include "audio/recording/MeetingRecorder.h"
#include "support/AppLaunch.h"
#include "support/HostileFile.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// An unfinished meeting with a kept recording: the launch's recovery settles its parts.
bool writeUnfinished(const QString& meetings, const QString& id) {
    SavedMeeting m;
    m.id = id;
    m.mode = QStringLiteral("inperson");
    m.start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    m.notes = SavedMeeting::Notes::waiting;
    m.recording = SavedMeeting::Recording::kept;
    QFile file(meetings + QLatin1Char('/') + id + QStringLiteral(".json"));
    return file.open(QIODevice::WriteOnly) && file.write(m.encode()) > 0;
}

// A part as a killed recorder leaves it: audio without a table, and its packet sidecar.
bool writeCutOffPart(const QString& part) {
    CafWriter caf;
    if (!caf.open(part, CafWriter::Format{}, QByteArray(4, 'c')))
        return false;
    const QByteArray packet(200, 'p');
    for (int i = 0; i < 5; ++i)
        if (!caf.writePacket(packet.constData(), packet.size()))
            return false;
    if (!caf.flush())
        return false;
    caf.abandon();
    return true;
}

}  // namespace

class SpecialFilesLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void theLaunchFinishesAndASignalEndsIt() {
        const QString app = QStringLiteral(VELMO_BIN_DIR "/velmo");
        QVERIFY(QFile::exists(app));
        for (const QString& kind : HostileFile::kinds()) {
            QTemporaryDir tmp;
            const QString d = tmp.path();
            const QString meetings = d + "/meetings";
            QVERIFY(QDir().mkpath(meetings) && QDir().mkpath(d + "/people"));
            QVERIFY(HostileFile::plant(kind, meetings + "/20260101-080000.json"));
            QVERIFY(writeUnfinished(meetings, "20260101-090000"));
            QVERIFY(HostileFile::plant(kind, MeetingRecorder::partPath(meetings + "/20260101-090000.caf", 1)));
            QVERIFY(writeUnfinished(meetings, "20260101-100000"));
            const QString cutOff = MeetingRecorder::partPath(meetings + "/20260101-100000.caf", 1);
            QVERIFY(writeCutOffPart(cutOff));
            QVERIFY(HostileFile::plant(kind, CafWriter::sidecarPath(cutOff)));
            QVERIFY(HostileFile::plant(kind, d + "/people/people.json"));
            const bool logPlanted = kind != "huge sparse file";
            if (logPlanted) {
                QVERIFY(QDir().mkpath(d + "/state/velmo"));
                QVERIFY(HostileFile::plant(kind, d + "/state/velmo/app.log"));
            }

            QProcess velmo;
            auto env = AppLaunch::environment(d);
            env.insert("HOME", d + "/home");
            velmo.setProcessEnvironment(env);
            velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            velmo.start(app, {"--meetings-dir", meetings});
            QVERIFY(velmo.waitForStarted(5000));
            const QString reason = HostileFile::reason(kind);
            QStringList expected{
                "launch finished",
                "meeting file skipped: 20260101-080000.json (" + reason + ")",
                "people file skipped: people.json (" + reason + ")",
                kind == "huge sparse file"
                    ? QString("meeting audio part unreadable, set aside: 20260101-090000.part-0001.caf.unreadable")
                    : QString("recording skipped: 20260101-090000.part-0001.caf (not a regular file)"),
                "meeting audio sidecar skipped: 20260101-100000.part-0001.caf.packets (" + reason + ")",
            };
            if (logPlanted)
                expected << "log file set aside: app.log.unreadable (not a regular file)";
            auto missing = [&] {
                const QString log = AppLaunch::log(d);
                QStringList out;
                for (const QString& line : expected)
                    if (!log.contains(line))
                        out << line;
                return out;
            };
            const bool allLogged = waitUntil([&] { return missing().isEmpty() || velmo.state() != QProcess::Running; }, 60000);
            QVERIFY2(allLogged && velmo.state() == QProcess::Running,
                     qPrintable(kind + ": " + missing().join(" | ") + "\n" + AppLaunch::log(d)));

            // A liveness bound, not a measure of speed: a program that hangs never ends.
            QVERIFY2(AppLaunch::ends(velmo), qPrintable(kind + ": SIGTERM did not end the program"));
            QCOMPARE(velmo.exitStatus(), QProcess::NormalExit);
            QCOMPARE(velmo.exitCode(), 0);
        }
    }
};

VELMO_TEST_CLASS(SpecialFilesLaunchTest)
#include "SpecialFilesLaunchTest.moc"
