// Why the engine may not restart, read from the real models: a live meeting on its test
// engine, a saved meeting whose notes are still being written in a real library, an index
// keeper in a sync step on the loopback fake engine, and an engine process running the
// stand-in engine program. Each reason gives way to the next as it goes, and every change
// is announced.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineProcess.h"
#include "platform/Spawn.h"
#include "settings/SettingsContext.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
const char* const kStubVariables[] = {"VELMO_STUB_WRITES", "VELMO_STUB_PORT", "VELMO_STUB_EXIT", "VELMO_STUB_ECHO",
                                      "VELMO_STUB_CONTROL", "VELMO_STUB_IGNORE_TERM"};
}

class RestartBlockerTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        for (const char* v : kStubVariables)
            qunsetenv(v);
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
    }
    void cleanup() {
        for (const char* v : kStubVariables)
            qunsetenv(v);
    }

    void reasonsGiveWayInOrder() {
        MeetingFixture f;
        qputenv("VELMO_ROOT", f.dir.filePath("root").toUtf8());
        f.server.on("POST", "/ai/credentials", reply({{"openrouter", true}}));
        f.server.on("POST", "/github/credentials", reply({{"connected", true}}));
        f.server.on("POST", "/index/refresh",
                    reply({{"started", true}, {"refresh", QJsonObject{{"state", "running"}, {"step", "repo"}}}}));
        f.server.on("GET", "/index", reply({{"chunks", 0}, {"refresh", QJsonObject{{"state", "running"}, {"step", "repo"}}}}));

        // The keeper's engine answers on the fake engine; the context's engine never
        // finishes its handshake, so it stays starting.
        qputenv("VELMO_STUB_PORT", QByteArray::number(f.server.port()));
        EngineProcess keeperEngine(&f.clock);
        keeperEngine.start();
        QVERIFY(waitUntil([&] { return keeperEngine.hasClient(); }));
        IndexKeeper keeper(&keeperEngine, IndexKeeperServices{&f.clock, f.defaults.get()});
        qputenv("VELMO_STUB_WRITES", "");
        // Its own clock: moving the keeper's on must not run out its handshake limit.
        VirtualClock engineClock;
        EngineProcess engine(&engineClock);
        engine.start();
        QVERIFY(engine.state().isStarting());

        SavedMeeting waiting;
        waiting.id = QStringLiteral("20260105-090000");
        waiting.mode = QStringLiteral("inperson");
        waiting.start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        waiting.end = waiting.start.addSecs(600);
        waiting.notes = SavedMeeting::Notes::waiting;
        f.putWritten(waiting);

        SettingsContext context(f.library.get(), f.vault.get(), f.model.get(), &keeper, &engine, {});
        QSignalSpy changes(&context, &SettingsContext::restartBlockerChanged);
        QCOMPARE(context.restartBlocker(), std::optional<QString>("요약을 다 쓴 뒤에 다시 띄울 수 있어요."));

        spawnNow([k = &keeper]() { return k->refresh(); });
        QVERIFY(keeper.step().has_value());
        QCOMPARE(context.restartBlocker(), std::optional<QString>("동기화가 끝난 뒤에 다시 띄울 수 있어요."));
        QVERIFY(changes.count() >= 1);

        f.startMeeting();
        QVERIFY(f.model->isRunning());
        QCOMPARE(context.restartBlocker(), std::optional<QString>("회의가 끝난 뒤에 다시 띄울 수 있어요."));

        const int before = static_cast<int>(changes.count());
        f.model->stop();
        QVERIFY(changes.count() > before);
        QCOMPARE(context.restartBlocker(), std::optional<QString>("동기화가 끝난 뒤에 다시 띄울 수 있어요."));

        // The engine reports the sync done.
        f.server.on("GET", "/index", reply({{"chunks", 0}, {"refresh", QJsonObject{{"state", "done"}}}}));
        QVERIFY(waitUntil([&] {
            if (const qint64 next = f.clock.nextTimerIn(); next >= 0)
                f.clock.advance(next);
            return !keeper.step().has_value();
        }, 30000));
        // The stopped meeting's own notes come from the fake engine's ledger at once; the
        // older one still waits.
        QVERIFY(waitUntil([&] {
            for (const SavedMeeting& m : f.library->meetings())
                if (m.id != waiting.id && m.notes == SavedMeeting::Notes::waiting)
                    return false;
            return f.model->notesPending() == 0;
        }));
        QCOMPARE(context.restartBlocker(), std::optional<QString>("요약을 다 쓴 뒤에 다시 띄울 수 있어요."));

        f.library->update(waiting.id, [](SavedMeeting& m) { m.notes = SavedMeeting::Notes::done; });
        QCOMPARE(context.restartBlocker(), std::optional<QString>("검색 엔진이 뜨는 중이에요."));

        // A failed engine never blocks: restarting is the way out of it.
        engine.stop();
        qputenv("VELMO_STUB_WRITES", "{\"port\":PORT}\n");
        qputenv("VELMO_STUB_EXIT", "7");
        const int beforeFail = static_cast<int>(changes.count());
        engine.retry();
        QVERIFY(waitUntil([&] { return engine.state().isFailed(); }, 30000));
        QVERIFY(changes.count() > beforeFail);
        QCOMPARE(context.restartBlocker(), std::nullopt);

        keeperEngine.stop();
        engine.stop();
    }
};

VELMO_TEST_CLASS(RestartBlockerTest)
#include "RestartBlockerTest.moc"
