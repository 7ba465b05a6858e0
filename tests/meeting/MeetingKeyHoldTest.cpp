// Speech heard while the keyring has not answered the engine's read of the AI key (a
// keyring still starting after login, or stuck): the engine answers "no text (key)" with
// the key's state "keyring". What is said is held and transcribed in the order said once
// the read answers; only a read that finds no key, or the hold's bounds, leave it
// untranscribed. The engine is the loopback stand-in, whose keyring the test lets go.
#include <atomic>

#include "meeting/KeyHold.h"
#include "account/SignInText.h"

#include "support/EngineConfigJson.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The engine's audio endpoint: "no text (key)" while its keyring holds the read, then,
// once the test lets the keyring go, the text of each utterance (told apart by its size)
// or the word that no key is stored.
struct KeyringEngine {
    enum class Read { out, key, noKey };
    std::atomic<Read> read{Read::out};
    std::atomic<int> next{1};

    FakeHttpServer::Handler handler() {
        return [this](const FakeHttpServer::Request& request) {
            const Read now = read.load();
            if (now == Read::out || now == Read::noKey)
                return reply({{"text", ""},
                              {"fired", false},
                              {"error_kind", "key"},
                              {"key_state", now == Read::out ? "keyring" : "missing"}});
            const int seconds = int((request.body.size() - 44) / 32000);
            return heardReply(QString::number(next++), QStringLiteral("말 %1").arg(seconds));
        };
    }
};

int bytesOf(int seconds) { return 44 + 32000 * seconds; }

meeting::AccountFacts ownKey() {
    meeting::AccountFacts facts;
    facts.offered = false;
    return facts;
}

}  // namespace

class MeetingKeyHoldTest : public QObject {
    Q_OBJECT
private slots:
    void bounds_data() {
        QTest::addColumn<qint64>("held");
        QTest::addColumn<int>("since");  // -1: nothing held
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("takes");
        QTest::newRow("the first") << qint64(0) << -1 << qint64(bytesOf(3)) << 500'000 << true;
        QTest::newRow("within the time") << qint64(bytesOf(60)) << 1'000 << qint64(bytesOf(5)) << 120'999 << true;
        QTest::newRow("two minutes on") << qint64(bytesOf(1)) << 1'000 << qint64(bytesOf(1)) << 121'000 << false;
        QTest::newRow("fills the memory") << KeyHold::maxBytes - 100 << 0 << qint64(100) << 10 << true;
        QTest::newRow("over the memory") << KeyHold::maxBytes - 100 << 0 << qint64(101) << 10 << false;
        QTest::newRow("one too big for an empty hold") << qint64(0) << -1 << KeyHold::maxBytes + 1 << 0 << false;
    }
    void bounds() {
        QFETCH(qint64, held);
        QFETCH(int, since);
        QFETCH(qint64, bytes);
        QFETCH(int, now);
        QFETCH(bool, takes);
        QCOMPARE(KeyHold::takes(held, since < 0 ? std::nullopt : std::optional<qint64>(since), bytes, now), takes);
    }

    void whatWaitsOnTheKeyring_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("utterance");
        QTest::addColumn<bool>("waits");
        QTest::newRow("the keyring holds the read") << "key" << "keyring" << false << true;
        QTest::newRow("no key stored") << "key" << "missing" << false << false;
        QTest::newRow("a refused key") << "key" << "refused" << false << false;
        QTest::newRow("heard all the same") << "key" << "keyring" << true << false;
        QTest::newRow("the network") << "network" << "" << false << false;
    }
    void whatWaitsOnTheKeyring() {
        QFETCH(QString, kind);
        QFETCH(QString, state);
        QFETCH(bool, utterance);
        QFETCH(bool, waits);
        QCOMPARE(KeyHold::waitsOnKeyring(kind, state.isEmpty() ? std::nullopt : std::optional<QString>(state), utterance),
                 waits);
    }

    // The run: the keyring lets go some seconds into the meeting, and what was said
    // before is transcribed then, in its place and at its time.
    void speechHeldUntilTheKeyIsReadIsTranscribedInOrder() {
        MeetingFixture f;
        f.model->accountFacts = ownKey;
        KeyringEngine engine;
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("keyring")});
        f.server.on("POST", sessionAudio, engine.handler());
        f.startMeeting();
        QVERIFY(waitUntil([&] { return f.model->trouble().value_or(QString()) == SignInText::keyKeyring; }));

        QList<QDateTime> handed;
        for (int i = 1; i <= 3; ++i) {
            f.clock.advance(3'000);
            handed.append(f.clock.now());
            f.say(2'000 * i, std::nullopt, std::nullopt, bytesOf(i));
            QVERIFY(waitUntil([&] { return f.model->heldForKey() == i; }));
        }
        QVERIFY(f.settled());
        // Held, and said so on the island; nothing is marked lost.
        QCOMPARE(f.model->trouble().value_or(QString()), KeyHold::text);
        QVERIFY(f.model->record()->transcript.isEmpty());
        QVERIFY(!f.model->record()->unheard.has_value());
        // The hold asks the engine again as time passes, the oldest utterance first.
        const size_t asked = f.requests(sessionAudio).size();
        f.clock.advance(KeyHold::retryMs);
        QVERIFY(waitUntil([&] { return f.requests(sessionAudio).size() > asked && f.model->pendingHears() == 0; }));
        QCOMPARE(f.model->heldForKey(), 3);
        QCOMPARE(f.requests(sessionAudio).back().body.size(), size_t(bytesOf(1)));

        // The keyring lets go: at the next ask every held utterance is heard, in order.
        engine.read = KeyringEngine::Read::key;
        f.server.clearRequests();
        f.clock.advance(KeyHold::retryMs);
        QVERIFY(waitUntil([&] { return f.model->record()->transcript.size() == 3; }));
        QVERIFY(f.settled());
        QCOMPARE(f.model->heldForKey(), 0);
        const auto posted = f.requests(sessionAudio);
        QCOMPARE(posted.size(), size_t(3));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(posted[i].body.size(), size_t(bytesOf(i + 1)));
        const QList<TranscriptLine>& lines = f.model->record()->transcript;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines[i].text, QStringLiteral("말 %1").arg(i + 1));
            QCOMPARE(lines[i].at, handed[i]);
        }
        QVERIFY(!f.model->record()->unheard.has_value());
        QVERIFY(!f.model->trouble().has_value());

        // What is said from now on goes straight to the engine.
        f.clock.advance(3'000);
        f.say(12'000, std::nullopt, std::nullopt, bytesOf(4));
        QVERIFY(f.settled());
        QCOMPARE(f.model->record()->transcript.size(), 4);
        QCOMPARE(f.model->record()->transcript.last().text, QStringLiteral("말 4"));
        f.model->stop();
    }

    // The notes asked at the meeting's end are written from the held speech too: they wait
    // for it to be transcribed.
    void notesWaitForHeldSpeech() {
        MeetingFixture f;
        f.model->accountFacts = ownKey;
        KeyringEngine engine;
        std::atomic<int> heardByNotes{-1};
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("keyring")});
        f.server.on("POST", sessionAudio, engine.handler());
        f.server.on("POST", "/sessions/s1/ledger", [&](const FakeHttpServer::Request&) {
            heardByNotes = engine.next - 1;
            return reply({{"items", QJsonArray()}});
        });
        f.startMeeting();
        f.say(1'000, std::nullopt, std::nullopt, bytesOf(1));
        QVERIFY(waitUntil([&] { return f.model->heldForKey() == 1; }));
        f.say(5'000, std::nullopt, std::nullopt, bytesOf(2));
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->stop();
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(f.requests("/sessions/s1/ledger").empty());

        engine.read = KeyringEngine::Read::key;
        QVERIFY(waitUntil([&] {
            if (f.model->pendingHears() == 0)
                f.clock.advance(KeyHold::retryMs);
            return !f.requests("/sessions/s1/ledger").empty();
        }));
        QCOMPARE(heardByNotes.load(), 2);
        QVERIFY(waitUntil([&] { return f.saved(id) && f.saved(id)->transcript.size() == 2; }));
    }

    // Only a read that finds no key, or the hold running out, leaves what was said
    // untranscribed, each stretch at its own time.
    void theHoldEnds_data() {
        QTest::addColumn<bool>("noKey");  // else two minutes pass without an answer
        QTest::addColumn<QString>("reason");
        QTest::newRow("the read finds no key") << true << SignInText::keyMissing;
        QTest::newRow("two minutes without an answer") << false << SignInText::keyKeyring;
    }
    void theHoldEnds() {
        QFETCH(bool, noKey);
        QFETCH(QString, reason);
        MeetingFixture f;
        f.model->accountFacts = ownKey;
        KeyringEngine engine;
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("keyring")});
        f.server.on("POST", sessionAudio, engine.handler());
        f.startMeeting();
        QVERIFY(waitUntil([&] { return f.model->trouble().value_or(QString()) == SignInText::keyKeyring; }));
        f.say(1'000, std::nullopt, std::nullopt, bytesOf(1));
        QVERIFY(waitUntil([&] { return f.model->heldForKey() == 1; }));
        f.say(5'000, std::nullopt, std::nullopt, bytesOf(2));
        QCOMPARE(f.model->heldForKey(), 2);
        QVERIFY(f.settled());
        if (noKey) {
            engine.read = KeyringEngine::Read::noKey;
            f.clock.advance(KeyHold::retryMs);
        } else {
            // Each ask waits for its answer before the next is due.
            const qint64 began = f.clock.elapsedMs();
            while (!f.model->record()->unheard && f.clock.elapsedMs() - began < 2 * KeyHold::forMs) {
                f.clock.advance(KeyHold::retryMs);
                drainEvents();
                QVERIFY(waitUntil([&] { return f.model->pendingHears() == 0; }));
            }
            QVERIFY(f.clock.elapsedMs() - began >= KeyHold::forMs);
        }
        QVERIFY(waitUntil([&] {
            return f.model->record()->unheard.has_value() && f.model->record()->unheard->size() == 2;
        }));
        QVERIFY(f.settled());
        QCOMPARE(f.model->heldForKey(), 0);
        QCOMPARE(f.model->record()->unheard->at(0).start, qint64(1'000));
        QCOMPARE(f.model->record()->unheard->at(1).start, qint64(5'000));
        QCOMPARE(f.model->record()->unheardReason.value_or(QString()), reason);
        QCOMPARE(f.model->trouble().value_or(QString()), reason);
        QVERIFY(f.model->record()->transcript.isEmpty());
        if (!noKey) {
            // Run out, the meeting holds no more until the read answers: speech the engine
            // still cannot transcribe is marked at once.
            f.say(200'000, std::nullopt, std::nullopt, bytesOf(1));
            QVERIFY(f.settled());
            QCOMPARE(f.model->heldForKey(), 0);
            QCOMPARE(f.model->record()->unheard->size(), 3);
        }
        f.model->stop();
    }
};

VELMO_TEST_CLASS(MeetingKeyHoldTest)
#include "MeetingKeyHoldTest.moc"
