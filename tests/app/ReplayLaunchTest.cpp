// ctest-labels: dbus, keyring
// The application from its command line: "--replay" runs a whole meeting from a WAV file
// with the real engine program in script mode and leaves the saved meeting in the folder
// given with "--meetings-dir".
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "archive/records/SavedMeeting.h"
#include "support/AppLaunch.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class ReplayLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void replayLeavesTheSavedMeeting() {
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
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.start(app, {"--mode", "inperson", "--replay", d + "/speech.wav", "--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));

        // The replay's end ends the meeting; wait until its record is closed with its notes.
        std::optional<SavedMeeting> saved;
        const bool done = waitUntil(
            [&] {
                for (const QString& name : QDir(d + "/meetings").entryList({"*.json"}, QDir::Files)) {
                    QFile f(d + "/meetings/" + name);
                    if (!f.open(QIODevice::ReadOnly))
                        continue;
                    try {
                        SavedMeeting m = SavedMeeting::decode(f.readAll());
                        if (m.end && m.notes != SavedMeeting::Notes::waiting) {
                            saved = m;
                            return true;
                        }
                    } catch (const std::exception&) {
                    }
                }
                return velmo.state() == QProcess::NotRunning;
            },
            90000);
        QVERIFY(AppLaunch::ends(velmo));
        QFile log(d + "/state/velmo/app.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        QVERIFY2(done && saved, qPrintable(logText));
        QCOMPARE(velmo.exitCode(), 0);

        QCOMPARE(saved->mode, QString("inperson"));
        QCOMPARE(saved->transcript.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(saved->transcript[i].text.startsWith(speech.texts[i]));
        QVERIFY(saved->transcript[1].question);
        QVERIFY(logText.contains("replay: " + d + "/speech.wav"));
        QVERIFY(logText.contains("quit: done"));
    }

    // A replayed meeting that no service could transcribe (the engine without a script,
    // a transcription service or an AI key) is kept for what Velmo heard: each utterance
    // as a stretch it could not transcribe, and why.
    void meetingHeardButNotTranscribedIsKept() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        const QString app = QStringLiteral(VELMO_BIN_DIR "/velmo");
        QVERIFY(QFile::exists(app));
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const SpeechFixture speech;
        QVERIFY(speech.make(d));

        auto env = AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        for (const char* name : {"VELMO_ENGINE_SCRIPT", "VELMO_STT_URL", "VELMO_STT_KEY", "VELMO_OPENROUTER_URL",
                                 "VELMO_CHAT_URL", "VELMO_CHAT_KEY"})
            env.remove(name);
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.start(app, {"--mode", "inperson", "--replay", d + "/speech.wav", "--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));

        std::optional<SavedMeeting> saved;
        auto ended = [&] {
            for (const QString& name : QDir(d + "/meetings").entryList({"*.json"}, QDir::Files)) {
                QFile f(d + "/meetings/" + name);
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                try {
                    SavedMeeting m = SavedMeeting::decode(f.readAll());
                    if (m.end) {
                        saved = m;
                        return true;
                    }
                } catch (const std::exception&) {
                }
            }
            return false;
        };
        // The record is closed before the stop is logged, and on the disk in its turn: at
        // the latest once the quit has waited for the meeting's writes.
        const bool done = waitUntil(
            [&] {
                return AppLaunch::log(d).contains("meeting stopped") || velmo.state() == QProcess::NotRunning;
            },
            90000);
        QVERIFY(AppLaunch::ends(velmo));
        ended();
        const QString logText = AppLaunch::log(d);
        QVERIFY2(done && saved, qPrintable(logText));
        QVERIFY(logText.contains("meeting stopped"));
        QVERIFY(saved->transcript.isEmpty());
        QVERIFY(saved->unheard);
        QCOMPARE(saved->unheard->size(), speech.texts.size());
        for (const AudioSpan& span : *saved->unheard)
            QVERIFY(span.end > span.start);
        // This build has no account service, so the reason names the missing key.
        QCOMPARE(saved->unheardReason, std::optional<QString>("AI 키를 저장해 주세요"));
    }
};

VELMO_TEST_CLASS(ReplayLaunchTest)
#include "ReplayLaunchTest.moc"
