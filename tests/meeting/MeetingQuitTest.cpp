// ctest-labels: dbus, keyring
// Quitting in the middle of a meeting, the application and the real engine program as the
// user runs them: the meeting is closed, its notes are written before the engine stops or,
// when they could not wait, at the next launch; either way the meeting is no crash.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "archive/records/SavedMeeting.h"
#include "support/MeetingFiles.h"
#include "support/AppLaunch.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class MeetingQuitTest : public QObject {
    Q_OBJECT
private slots:
    void quitDuringAMeetingKeepsItsNotes() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        const QString app = QStringLiteral(VELMO_BIN_DIR "/velmo");
        const QString engine = QStringLiteral(VELMO_BIN_DIR "/velmo-engine");
        QVERIFY(QFile::exists(app) && QFile::exists(engine));
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const SpeechFixture speech;
        QVERIFY(speech.make(d));

        auto env = AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        env.insert("VELMO_ENGINE_SCRIPT", d + "/script.json");
        const QString meetings = d + "/meetings";
        auto launch = [&](QProcess& velmo, const QStringList& extra) {
            velmo.setProcessEnvironment(env);
            velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            velmo.start(app, QStringList{"--meetings-dir", meetings} + extra);
            return velmo.waitForStarted(5000);
        };
        auto appLog = [&] {
            QFile log(d + "/state/velmo/app.log");
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };

        // The first line of the replayed meeting puts its record on disk; quit right then.
        QProcess first;
        QVERIFY(launch(first, {"--mode", "inperson", "--replay", d + "/speech.wav"}));
        const bool heard = waitUntil(
            [&] {
                const auto m = onlyMeeting(meetings);
                return (m && !m->transcript.isEmpty()) || first.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(heard && first.state() == QProcess::Running, qPrintable(appLog()));
        ::kill(first.processId(), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(appLog().contains("quit: waiting for notes"), qPrintable(appLog()));

        std::optional<SavedMeeting> saved = onlyMeeting(meetings);
        QVERIFY(saved);
        QVERIFY(saved->end.has_value());
        QVERIFY(saved->notes == SavedMeeting::Notes::done || saved->notes == SavedMeeting::Notes::waiting);
        QVERIFY(saved->transcript.size() < speech.texts.size() + 1);

        // The next launch repairs nothing (there was no crash) and writes notes still owed.
        QProcess second;
        QVERIFY(launch(second, {}));
        const bool written = waitUntil(
            [&] {
                saved = onlyMeeting(meetings);
                return (saved && saved->notes != SavedMeeting::Notes::waiting) ||
                       second.state() == QProcess::NotRunning;
            },
            60000);
        ::kill(second.processId(), SIGTERM);
        QVERIFY(second.waitForFinished(30000));
        QVERIFY2(written && saved, qPrintable(appLog()));
        QCOMPARE(saved->notes, SavedMeeting::Notes::done);
        QVERIFY(saved->notesProblem != std::optional<QString>("앱이 꺼졌어요"));
    }
};

VELMO_TEST_CLASS(MeetingQuitTest)
#include "MeetingQuitTest.moc"
