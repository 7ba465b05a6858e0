// ctest-labels: dbus
// The archive across processes: a recorded meeting killed outright keeps its sound up to the
// kill, and the next launch repairs it; a meeting killed outright keeps every line heard
// before the kill; a second instance on the same data folder leaves the running instance's
// meeting alone; a journal that takes long to fold holds neither the launch nor its quit.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "archive/records/MeetingJournal.h"
#include "archive/records/SavedMeeting.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/recording/RecordingReader.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/MeetingFiles.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "ArchiveTestUtil.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QProcessEnvironment environment(const QString& d, const QString& bus, const QString& state) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", d + "/home");
    env.insert("XDG_DATA_HOME", d + "/data");
    env.insert("XDG_STATE_HOME", d + "/" + state);
    env.insert("XDG_CONFIG_HOME", d + "/config");
    env.insert("VELMO_ENGINE_BIN", QStringLiteral(VELMO_BIN_DIR "/velmo-engine"));
    env.insert("VELMO_ENGINE_SCRIPT", d + "/script.json");
    env.insert("VELMO_ROOT", d + "/root");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    env.remove("VELMO_LOGIN_ITEM");
    return env;
}

QString logOf(const QString& stateDir) {
    QFile log(stateDir + "/velmo/app.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The direct children of a process (the engine), to end them with it after a SIGKILL.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> out;
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& c : f.readAll().split(' '))
                if (!c.trimmed().isEmpty())
                    out.append(c.trimmed().toLongLong());
    }
    return out;
}

void ageFolder(const QString& dir, int seconds) {
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(dir + "/" + name);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(then, QFileDevice::FileModificationTime);
    }
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Starts velmo with its state folder `state` under `d`, its error output forwarded.
bool startVelmo(QProcess& p, const QString& d, const QString& bus, const QString& state, const QStringList& args) {
    p.setProcessEnvironment(environment(d, bus, state));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), args);
    return p.waitForStarted(5000);
}

// The next launch on the meetings after a kill, run until it has finished launching and
// folded the journals it found (the repairs follow at once), then stopped: whether it got
// there, and its log.
struct Relaunch {
    bool launched = false;
    QString log;
};
Relaunch relaunch(const QString& d, const QString& bus, const QString& meetings) {
    QProcess again;
    if (!startVelmo(again, d, bus, "state2", {"--meetings-dir", meetings}))
        return {false, QStringLiteral("the second launch did not start")};
    const bool launched = waitUntil(
        [&] {
            const QString log = logOf(d + "/state2");
            // The list is read, and the recovery begun, once "meetings listed" shows.
            return log.contains("launch finished") && log.contains("meetings listed") &&
                   (!log.contains("meeting journals folding") || log.contains("meeting journal folded"));
        },
        60000);
    stop(again);
    return {launched, logOf(d + "/state2")};
}

}  // namespace

class ArchiveProcessTest : public QObject {
    Q_OBJECT
private slots:
    void killedRecordingIsKeptAndRepaired() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString meetings = d + "/meetings";
        QVERIFY(SpeechFixture().make(d));
        QVERIFY(QDir().mkpath(d + "/config/velmo"));
        QFile defaults(d + "/config/velmo/defaults.json");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"recordMeetings": true})");
        defaults.close();

        QProcess velmo;
        QVERIFY(startVelmo(velmo, d, bus.address(), "state",
                           {"--mode", "inperson", "--replay", d + "/speech.wav", "--meetings-dir", meetings}));
        // The first part opens as the replay begins; what follows is heard in real time.
        QVERIFY2(waitUntil([&] { return !QDir(meetings).entryList({"*.part-0001.caf.packets"}, QDir::Files).isEmpty(); },
                           60000),
                 qPrintable(logOf(d + "/state")));
        QElapsedTimer heard;
        heard.start();
        QTest::qWait(7000);
        const QList<qint64> children = childrenOf(velmo.processId());
        ::kill(static_cast<pid_t>(velmo.processId()), SIGKILL);
        const double heardSeconds = static_cast<double>(heard.elapsed()) / 1000.0;
        QVERIFY(velmo.waitForFinished(10000));
        for (qint64 child : children)
            ::kill(static_cast<pid_t>(child), SIGKILL);

        const std::optional<SavedMeeting> killed = onlyMeeting(meetings);
        QVERIFY(killed && !killed->end);
        const QString part = meetings + "/" + killed->id + ".part-0001.caf";
        QVERIFY(!RecordingReader::isPlayable(part));  // cut off before its table

        ageFolder(meetings, 600);
        const auto [launched, log] = relaunch(d, bus.address(), meetings);
        QVERIFY2(launched, qPrintable(log));

        const std::optional<SavedMeeting> repaired = onlyMeeting(meetings);
        QVERIFY(repaired);
        QVERIFY(repaired->end);
        QCOMPARE(repaired->notes, SavedMeeting::Notes::failed);
        QCOMPARE(repaired->recording, std::optional(SavedMeeting::Recording::kept));
        const QStringList playable = MeetingRecorder::playableFiles(meetings + "/" + repaired->id + ".caf");
        QCOMPARE(playable, QStringList{part});
        const double seconds = repaired->recordingSeconds.value_or(-1);
        QVERIFY2(std::abs(seconds - heardSeconds) <= 2.0,
                 qPrintable(QString("%1 s kept, %2 s heard").arg(seconds).arg(heardSeconds)));
        QVERIFY(std::abs(RecordingReader::seconds(part) - seconds) < 0.01);
        QVERIFY(log.contains("meeting audio part finished after a cut-off: " + killed->id + ".part-0001.caf"));
    }

    void killedMeetingKeepsEveryLineHeard_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recorded") << true;
        QTest::newRow("not recorded") << false;
    }
    // A meeting without questions killed outright (an out-of-memory kill, a crash) after
    // its third line: the next launch closes it with all three.
    void killedMeetingKeepsEveryLineHeard() {
        QFETCH(bool, recording);
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString meetings = d + "/meetings";
        const SpeechFixture speech;
        QVERIFY(speech.make(d));
        // Without a Secret Service on the bus every launch waits out its reads.
        AppLaunch::startKeyring(bus.address(), d + "/home");
        // Three statements, then a minute of silence the kill comes in.
        const int lines = 3;
        QVERIFY(runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", d + "/minute.wav", "trim", "0", "60"}));
        QVERIFY(runTool("sox", {d + "/quiet.wav", d + "/u0.wav", d + "/quiet.wav", d + "/u2.wav", d + "/quiet.wav",
                                d + "/u0.wav", d + "/quiet.wav", d + "/minute.wav", d + "/statements.wav"}));
        QJsonArray replies;
        for (int i = 1; i <= lines; ++i)
            replies.append(QJsonObject{{"text", QString("줄 %1").arg(i)}, {"voice", "v1"}});
        QFile script(d + "/script.json");
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QJsonDocument(replies).toJson());
        script.close();
        QVERIFY(QDir().mkpath(d + "/config/velmo"));
        QFile defaults(d + "/config/velmo/defaults.json");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(recording ? R"({"recordMeetings": true})" : R"({"recordMeetings": false})");
        defaults.close();

        QProcess velmo;
        QVERIFY(startVelmo(velmo, d, bus.address(), "state",
                           {"--mode", "inperson", "--replay", d + "/statements.wav", "--meetings-dir", meetings}));
        QVERIFY2(waitUntil([&] { return logOf(d + "/state").count("): fired false") == lines; }, 90000),
                 qPrintable(logOf(d + "/state")));
        // A line heard is on its way to the disk, written off the main thread: the kill
        // comes once the journal has the last one (what counts as kept from then on).
        QVERIFY2(waitUntil([&] {
                     for (const QString& name : QDir(meetings).entryList({"*.journal"}, QDir::Files)) {
                         QFile journal(meetings + "/" + name);
                         if (journal.open(QIODevice::ReadOnly) && journal.readAll().contains(QString("줄 %1").arg(lines).toUtf8()))
                             return true;
                     }
                     return false;
                 }, 30000),
                 qPrintable(QDir(meetings).entryList(QDir::Files).join(' ')));
        const QList<qint64> children = childrenOf(velmo.processId());
        ::kill(static_cast<pid_t>(velmo.processId()), SIGKILL);
        QVERIFY(velmo.waitForFinished(10000));
        for (qint64 child : children)
            ::kill(static_cast<pid_t>(child), SIGKILL);
        QVERIFY(logOf(d + "/state").contains("meeting started"));
        QVERIFY(!logOf(d + "/state").contains("meeting stopped"));

        const auto [launched, log] = relaunch(d, bus.address(), meetings);
        QVERIFY2(launched, qPrintable(log));

        const std::optional<SavedMeeting> kept = onlyMeeting(meetings);
        QVERIFY2(kept, qPrintable(QDir(meetings).entryList(QDir::Files).join(' ')));
        QCOMPARE(kept->transcript.size(), lines);
        for (int i = 0; i < lines; ++i)
            QCOMPARE(kept->transcript[i].text, QString("줄 %1").arg(i + 1));
        QVERIFY(kept->end);
        QCOMPARE(kept->notes, SavedMeeting::Notes::failed);
        QCOMPARE(kept->notesProblem, std::optional<QString>("앱이 꺼졌어요"));
        QVERIFY2(QDir(meetings).entryList({"*.journal"}, QDir::Files).isEmpty(), qPrintable(log));
    }

    // The first instance owns the bus name and the housekeeping lock; a second one started
    // with flags (on the bus, or with no bus at all) leaves the running meeting alone.
    void secondInstanceLeavesTheRunningMeetingAlone() {
        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString meetings = d + "/meetings";
        QFile script(d + "/script.json");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("[]");
        script.close();

        QProcess first;
        QVERIFY(startVelmo(first, d, bus.address(), "state1", {"--meetings-dir", meetings}));
        QVERIFY2(waitUntil([&] { return logOf(d + "/state1").contains("launch finished"); }, 60000),
                 qPrintable(logOf(d + "/state1")));

        // The first instance's meeting, running (no end, notes waiting), quiet for a while.
        SavedMeeting live;
        live.id = "20260101-100000";
        live.mode = "inperson";
        live.start = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        live.notes = SavedMeeting::Notes::waiting;
        QVERIFY(QDir().mkpath(meetings));
        QFile file(meetings + "/" + live.id + ".json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = live.encode();
        file.write(bytes);
        file.close();
        ageFolder(meetings, 600);

        struct Case {
            const char* state;
            QString bus;
        };
        for (const Case& c : {Case{"state2", bus.address()}, Case{"state3", "unix:path=" + d + "/no-bus"}}) {
            QProcess second;
            QVERIFY(startVelmo(second, d, c.bus, c.state, {"--meetings-dir", meetings}));
            // The second instance is either refused the folder outright or runs beside
            // without keeping house; either way the running meeting is not its to repair.
            const bool launched = waitUntil(
                [&] {
                    const QString log = logOf(d + "/" + c.state);
                    return log.contains("launch finished") || log.contains("launch refused: ");
                },
                60000);
            stop(second);
            const QString log = logOf(d + "/" + c.state);
            QVERIFY2(launched, qPrintable(log));
            QVERIFY2(log.contains("housekeeping left to the running instance") || log.contains("launch refused: "),
                     qPrintable(log));
            QFile after(meetings + "/" + live.id + ".json");
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), bytes);
        }
        QVERIFY(first.state() == QProcess::Running);
        stop(first);
    }

    // A journal whose fold takes minutes (two hundred thousand lines, each put after the
    // one before): the launch folds it beside the application, and a SIGTERM during the
    // fold ends the application as any quit does, leaving journal and record as they were
    // for the next launch.
    void aQuitDuringALongFoldEndsTheApplication() {
        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString meetings = d + "/meetings";
        QVERIFY(QDir().mkpath(meetings));
        // Without a Secret Service on the bus the quit waits out the keyring's reads.
        AppLaunch::startKeyring(bus.address(), d + "/home");
        const QString id = QStringLiteral("20260301-090000");
        SavedMeeting crashed = meeting(id, utc(2026, 3, 1, 9));
        crashed.notes = SavedMeeting::Notes::waiting;
        SavedMeeting heard = crashed;
        for (int i = 1; i <= 200'000; ++i)
            heard.transcript.append(line(QString("e0:u%1").arg(i), utc(2026, 3, 1, 9).addMSecs(i * 100), "네"));
        const QByteArray journal = MeetingJournal::header(id) + *MeetingJournal::entries(crashed, heard);
        writeFile(meetings + "/" + id + ".json", crashed.encode());
        writeFile(meetings + "/" + id + ".journal", journal);
        const QByteArray record = readFile(meetings + "/" + id + ".json");

        QProcess velmo;
        QVERIFY(startVelmo(velmo, d, bus.address(), "state", {"--meetings-dir", meetings}));
        const bool folding = waitUntil([&] { return logOf(d + "/state").contains("meeting journals folding: 1"); }, 60000);
        if (!folding)
            stop(velmo);
        QVERIFY2(folding, qPrintable(logOf(d + "/state")));
        ::kill(static_cast<pid_t>(velmo.processId()), SIGTERM);
        // Generous: the quit does not wait for the fold, which takes seconds here.
        const bool ended = velmo.waitForFinished(90000);
        if (!ended) {
            velmo.kill();
            velmo.waitForFinished(5000);
        }
        QVERIFY2(ended, qPrintable(logOf(d + "/state")));
        QCOMPARE(velmo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmo.exitCode(), 0);
        QVERIFY(logOf(d + "/state").contains("quit on SIGTERM"));
        QCOMPARE(readFile(meetings + "/" + id + ".journal"), journal);
        QCOMPARE(readFile(meetings + "/" + id + ".json"), record);
    }
};

VELMO_TEST_CLASS(ArchiveProcessTest)
#include "ArchiveProcessTest.moc"
