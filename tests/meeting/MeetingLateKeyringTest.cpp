// The real engine reading the AI key from a real keyring that does not answer at first (a
// keyring still starting after login, or stuck): what is said meanwhile is held, and once
// the keyring answers it is transcribed, in the order said, by the provider the key opens
// (a loopback stand-in).
// ctest-labels: keyring
#include <QFile>
#include <QScopeGuard>
#include <cmath>
#include <string>

#include "audio/cutting/Wav.h"
#include "engine/link/EngineProcess.h"
#include "meeting/KeyHold.h"

#include "support/LateSecrets.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// `seconds` of a 16 kHz mono tone as WAV: sound the engine sends on to be transcribed.
QByteArray toneWav(int seconds) {
    std::vector<float> samples(std::size_t(16000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(8000.0 / 32767.0 * std::sin(2 * M_PI * 440 * double(i) / 16000.0));
    return Wav::encode(samples);
}

// The log's last lines: a failure's message is cut at 1,000 characters.
QString lastLines(const QStringList& log) { return log.mid(std::max<qsizetype>(0, log.size() - 10)).join('\n'); }

}  // namespace

class MeetingLateKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void speechHeldUntilTheKeyringAnswersIsTranscribedInOrder() {
        LateSecrets keyring;
        if (!keyring.start())
            QSKIP("no dbus-daemon or gnome-keyring-daemon here");
        QVERIFY2(keyring.store({"service", "ai.velmo.openrouter", "account", "apiKey"}, "sk-or-late-keyring-12345"),
                 keyring.said().constData());
        keyring.hold();

        // The provider: each utterance's text says how long it was (the form around its WAV,
        // a field of its own, adds less than a second of 16 kHz sound).
        FakeHttpServer provider;
        provider.on("POST", "/api/v1/audio/transcriptions", [](const FakeHttpServer::Request& request) {
            const int seconds = int(std::stoll("0" + request.header("content-length")) / 32000);
            return reply({{"text", QStringLiteral("말 %1").arg(seconds)}});
        });

        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        // The engine reads the key from the held keyring, and sends speech to the provider.
        const QString wrapper = f.dir.filePath("velmo-engine");
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexport DBUS_SESSION_BUS_ADDRESS='%1' VELMO_ENGINE_KEYRING=1 "
                                    "VELMO_OPENROUTER_DIRECT_URL='http://127.0.0.1:%2/api/v1' "
                                    "VELMO_OPENROUTER_URL='http://127.0.0.1:1/ai/openrouter'\nexec '%3' \"$@\"\n")
                         .arg(keyring.address())
                         .arg(provider.port())
                         .arg(QStringLiteral(VELMO_BIN_DIR "/velmo-engine"))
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
        f.engine.readyAt(*engine.client());
        f.model->start(MeetingMode::inPerson, std::make_shared<ScriptedSource>(), false, false, ATrigger::menu);
        QVERIFY2(waitUntil([&] { return f.model->state().isListening(); }, 30000), qPrintable(lastLines(f.log.lines())));

        // Three utterances while the keyring holds the read: none is lost, all are held.
        for (int i = 1; i <= 3; ++i) {
            f.clock.advance(3'000);
            Utterancer::Utterance u;
            u.wav = toneWav(i);
            u.startMs = 4'000 * i;
            f.model->utterancer()->onUtterance(u);
            drainEvents();
            QVERIFY2(waitUntil([&] { return f.model->heldForKey() == i; }, 30000), qPrintable(lastLines(f.log.lines())));
        }
        QVERIFY2(f.model->trouble() == KeyHold::text && f.model->record()->transcript.isEmpty() &&
                     !f.model->record()->unheard.has_value(),
                 qPrintable(lastLines(f.log.lines())));
        QVERIFY(provider.requests("POST", "/api/v1/audio/transcriptions").empty());

        // The keyring answers: the held speech is transcribed in the order said. The hold
        // asks the engine again each second of the meeting's clock while it waits.
        keyring.letGo();
        QVERIFY2(waitUntil([&] {
                     if (f.model->pendingHears() == 0 && f.model->heldForKey() > 0)
                         f.clock.advance(KeyHold::retryMs);
                     return f.model->record()->transcript.size() == 3;
                 }, 60000),
                 qPrintable(lastLines(f.log.lines())));
        const auto& lines = f.model->record()->transcript;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i].text, QStringLiteral("말 %1").arg(i + 1));
        QVERIFY(!f.model->record()->unheard.has_value());
        QCOMPARE(f.model->heldForKey(), 0);
    }
};

VELMO_TEST_CLASS(MeetingLateKeyringTest)
#include "MeetingLateKeyringTest.moc"
