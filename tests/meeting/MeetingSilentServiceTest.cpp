// An AI service that takes each request and says nothing, with the real engine between it
// and the app: the engine gives up on the service within the share of the wait the app
// gives it and names the service's host, so the pill, the record's untranscribed reason
// and the notes name the service, never the search engine; and an engine that itself says
// nothing is the one named. The bounds are injected small.
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cmath>

#include "audio/cutting/Wav.h"
#include "engine/link/EngineProcess.h"

#include "support/MeetingFixture.h"
#include "support/SilentHost.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A second of a 16 kHz mono tone as WAV: sound the engine sends on to be transcribed.
QByteArray toneWav() {
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(8000.0 / 32767.0 * std::sin(2 * M_PI * 440 * double(i) / 16000.0));
    return Wav::encode(samples);
}

QString lastLines(const QStringList& log) { return log.mid(std::max<qsizetype>(0, log.size() - 12)).join('\n'); }

// Whether `text` names the AI service at 127.0.0.1 as silent, with the seconds waited.
bool namesTheSilentService(const std::optional<QString>& text) {
    static const QRegularExpression named(QStringLiteral("^AI 서비스\\(127\\.0\\.0\\.1\\)가 [0-9.]+초 동안 답하지 않았어요$"));
    return text && named.match(*text).hasMatch();
}

}  // namespace

class MeetingSilentServiceTest : public QObject {
    Q_OBJECT
private slots:
    void aSilentServiceIsNamedNotTheEngine() {
        // The transcription service hears the first utterance, then takes each request and
        // says nothing; the service that writes the notes says nothing at all.
        FakeHttpServer transcription;
        FakeHttpServer::Reply heard;
        heard.body = R"({"text":"배포는 목요일로 하죠"})";
        FakeHttpServer::Reply silence;
        silence.delayMs = 120'000;
        transcription.on("POST", "/v1/audio/transcriptions", std::vector<FakeHttpServer::Reply>{heard, silence});
        SilentHost chat;
        MeetingFixture f;
        // The engine reaches both at the developer's own endpoints (no key to read), and
        // judges questions by its rules.
        const QString wrapper = f.dir.filePath("velmo-engine");
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexport VELMO_ENGINE_KEYRING=0 VELMO_OSTREL_FAIL=1 "
                                    "VELMO_STT_URL='%1/v1' VELMO_STT_KEY=sk-test VELMO_CHAT_URL='%2/v1' "
                                    "VELMO_CHAT_KEY=sk-test\nexec '%3' \"$@\"\n")
                         .arg(transcription.url().toString(), QString::fromStdString(chat.url()),
                              QStringLiteral(VELMO_BIN_DIR "/velmo-engine"))
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        qputenv("VELMO_ENGINE_BIN", wrapper.toUtf8());
        qputenv("VELMO_ROOT", f.dir.filePath("root").toUtf8());
        EngineProcess engine;
        const auto cleanUp = qScopeGuard([&] {
            f.model->stop();
            engine.stop();
            qunsetenv("VELMO_ENGINE_BIN");
            qunsetenv("VELMO_ROOT");
        });
        engine.start();
        QVERIFY2(waitUntil([&] { return engine.client().has_value(); }, 30000), qPrintable(lastLines(f.log.lines())));
        // The engine may spend little on the service; the app waits that and its usual margin.
        EngineWaits waits;
        waits.transcriptionMs = 400;
        waits.notesMs = 400;
        f.engine.readyAt(EngineClient(engine.client()->port(), engine.client()->token(), waits));
        f.model->start(MeetingMode::inPerson, std::make_shared<ScriptedSource>(), false, false, ATrigger::menu);
        QVERIFY2(waitUntil([&] { return f.model->state().isListening(); }, 30000), qPrintable(lastLines(f.log.lines())));
        const QString id = f.model->record()->id;

        // The first utterance is heard; the next two are left untranscribed for the silent
        // service, and the second failure in a row shows on the pill.
        for (int i = 1; i <= 3; ++i) {
            f.clock.advance(3'000);
            Utterancer::Utterance u;
            u.wav = toneWav();
            u.startMs = 4'000 * i;
            f.model->utterancer()->onUtterance(u);
            drainEvents();
            QVERIFY2(waitUntil([&] {
                         return i == 1 ? f.model->record()->transcript.size() == 1
                                       : f.model->record()->unheard && f.model->record()->unheard->size() == i - 1;
                     }, 30000),
                     qPrintable(lastLines(f.log.lines())));
        }
        QVERIFY2(namesTheSilentService(f.model->record()->unheardReason), qPrintable(*f.model->record()->unheardReason));
        QVERIFY2(namesTheSilentService(f.model->trouble()), qPrintable(f.model->trouble().value_or("(none)")));
        QVERIFY(f.loggedStart(QStringLiteral("call failed: silent 127.0.0.1")));
        QVERIFY(!f.loggedStart(QStringLiteral("utterance failed")));

        // The notes, written by the same silent service, fail naming it.
        f.model->stop();
        QVERIFY2(waitUntil([&] {
                     const SavedMeeting* m = f.saved(id);
                     return m && m->notes == SavedMeeting::Notes::failed;
                 }, 30000),
                 qPrintable(lastLines(f.log.lines())));
        QVERIFY2(namesTheSilentService(f.saved(id)->notesProblem), qPrintable(f.saved(id)->notesProblem.value_or("")));
        QVERIFY(namesTheSilentService(f.saved(id)->unheardReason));
    }

    // The app tells the engine its share of the wait with every request, and waits that and
    // its margin: an engine that itself says nothing past both is the one named.
    void anEngineThatSaysNothingIsTheOneNamed() {
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("u1", "안녕하세요", {}, 60'000));
        EngineWaits waits;
        waits.transcriptionMs = 300;
        waits.marginMs = 300;
        f.startMeeting();
        f.engine.readyAt(EngineClient(f.server.port(), QStringLiteral("tok"), waits));
        f.say(1'000);
        QVERIFY2(waitUntil([&] { return f.model->record()->unheard.has_value(); }, 30000), qPrintable(lastLines(f.log.lines())));
        QCOMPARE(f.model->record()->unheardReason, std::optional<QString>(QStringLiteral("검색 엔진에 연결하지 못했어요")));
        const auto heard = f.requests(sessionAudio);
        QCOMPARE(heard.size(), std::size_t(1));
        QCOMPARE(heard[0].header("x-service-wait-ms"), std::string("300"));
        QVERIFY(f.loggedStart(QStringLiteral("utterance failed: timed out after 0.6 s")));
    }
};

VELMO_TEST_CLASS(MeetingSilentServiceTest)
#include "MeetingSilentServiceTest.moc"
