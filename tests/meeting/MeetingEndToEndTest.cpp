// A whole meeting without a window: the real engine program in script mode under the
// engine process, a Korean speech file replayed into the real cutter, the real recorder
// and library in a temporary folder.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "audio/capture/FileSource.h"
#include "audio/recording/MeetingRecorder.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;


class MeetingEndToEndTest : public QObject {
    Q_OBJECT

    // The engine's own log, shown when an answer is missing.
    static QString engineLog() {
        QFile file(EngineLaunch::logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void wholeMeeting() {
        if (!SpeechFixture::toolsAvailable())
            QSKIP("espeak-ng and sox are needed to make the speech");
        const QString engineBin = QStringLiteral(VELMO_BIN_DIR "/velmo-engine");
        QVERIFY2(QFile::exists(engineBin), "the engine program is not built");
        QTemporaryDir tmp;
        const QString d = tmp.path();

        // Three utterances with silence between them; the second is a question.
        const SpeechFixture speech;
        const QStringList& texts = speech.texts;
        QVERIFY(speech.make(d));

        // A tiny sample folder beside "our executable".
        QDir().mkpath(d + "/app/Sample");
        QFile doc(d + "/app/Sample/release.md");
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.write("# 배포 일정\n\n배포는 매주 금요일 오후에 합니다. 배포 전에 점검 목록을 확인합니다.\n");
        doc.close();

        // The meeting's own session searches the main index, never the practice data, and
        // the app starts the engine without a checkout. A wrapper hands the engine the
        // sample folder as its local checkout, so the main index holds the sample's passages.
        const QString wrapper = d + "/velmo-engine";
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexec '%1' \"$@\" --repo-dir '%2'\n")
                         .arg(engineBin, d + "/app/Sample")
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        qputenv("VELMO_ENGINE_BIN", wrapper.toUtf8());
        qputenv("VELMO_ROOT", (d + "/root").toUtf8());
        qputenv("VELMO_ENGINE_SCRIPT", (d + "/script.json").toUtf8());
        UserDefaults::standard().set("recordMeetings", true);

        EngineProcess engine;
        engine.setOwnDir(d + "/app");
        VoiceVault vault(d + "/people", [] { return true; });
        MeetingLibrary library(MeetingStore(d + "/meetings"), &vault, QList<SavedMeeting>{});
        MeetingModel model(&engine, &library, &vault);
        QStringList log;
        const int logId = Log::addObserver([&](const QString& line) { log.append(line); });
        const auto cleanUp = qScopeGuard([&] {
            Log::removeObserver(logId);
            model.stop();
            engine.stop();
            Http::manager().clearConnectionCache();
            EngineClient::dropConnections();
            UserDefaults::standard().remove("recordMeetings");
        });
        engine.start();
        QVERIFY(waitUntil([&] { return engine.client().has_value(); }, 30000));
        {
            const EngineClient client = *engine.client();
            runTask(client.refreshIndex());
            IndexState index;
            QVERIFY(waitUntil([&] {
                index = runTask(client.indexState());
                return index.chunks > 0 && index.refresh.state != "running";
            }, 30000));
        }

        auto source = std::make_shared<FileSource>(d + "/speech.wav", std::nullopt);
        model.start(MeetingMode::inPerson, source, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return model.state().isListening() || model.state().isFailed(); }, 30000));
        QVERIFY2(model.state().isListening(), qPrintable(model.state().text));
        const QString id = model.record()->id;

        // The replay's end stops the meeting; then the recording is joined and notes asked.
        QVERIFY(waitUntil([&] { return model.state().isIdle(); }, 30000));
        QVERIFY(waitUntil([&] {
            return std::any_of(log.begin(), log.end(),
                               [](const QString& l) { return l.startsWith("meeting recording closed: "); });
        }, 30000));
        QVERIFY2(waitUntil([&] { return library.find(id) && library.find(id)->notes != SavedMeeting::Notes::waiting; },
                           30000),
                 qPrintable(log.join("\n")));
        // Listed at once, on the disk in its turn.
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));

        QFile file(library.store().jsonPath(id));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const SavedMeeting saved = SavedMeeting::decode(file.readAll());
        QCOMPARE(saved.transcript.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(saved.transcript[i].text.startsWith(texts[i]));
        QVERIFY(saved.transcript[1].question);
        QVERIFY(saved.transcript[0].audioAt.has_value());
        QCOMPARE(saved.questions.size(), 1);
        QCOMPARE(saved.questions[0].voice, std::optional<QString>("v2"));
        // The heard question found the sample's passage and the answer cites it.
        const auto& asked = saved.questions[0];
        QVERIFY2(!asked.unanswered, qPrintable(engineLog()));
        QVERIFY(!asked.cards.isEmpty());
        QVERIFY(asked.cards[0].path.endsWith("release.md"));
        QVERIFY(asked.answer.has_value());
        QVERIFY(asked.answer->contains("금요일"));
        QVERIFY(!asked.cited.isEmpty());
        QVERIFY(asked.cited.first() >= 1 && asked.cited.first() <= asked.cards.size());
        QCOMPARE(saved.recording, std::optional<SavedMeeting::Recording>(SavedMeeting::Recording::kept));
        QVERIFY(saved.recordingSeconds.value_or(0) > 5);
        QVERIFY(QFile::exists(library.store().recordingPath(id)));
        QVERIFY(saved.end.has_value());
        // The notes: a summary, and the decision spoken last among the entries.
        QCOMPARE(saved.notes, SavedMeeting::Notes::done);
        QVERIFY(!saved.summary.isEmpty());
        QVERIFY(std::any_of(saved.ledger.begin(), saved.ledger.end(),
                            [](const LedgerEntry& e) { return e.text.contains("금요일"); }));

    }
};

VELMO_TEST_CLASS(MeetingEndToEndTest)
#include "MeetingEndToEndTest.moc"
