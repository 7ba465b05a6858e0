/*
 * Runs EngineProcess against a real child, the velmo-test-engine program, and follows it from
 * launch through handshake, readiness, exit, restart and failure. The child is steered by
 * VELMO_STUB_ variables set before a launch and by a file in a control folder while it runs; it
 * reports what it received as one JSON line per launch in an echo file. Time in EngineProcess
 * comes from a VirtualClock that moves when a test advances it, whereas waitUntil and qWait let
 * real events of the child arrive. init() has to set the variables before a test creates its
 * engine, and log messages are collected through an observer that cleanup() removes.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

namespace {

// These change how the test engine behaves and are set by single tests, some of which leave them
// set. init() clears the list before each test, so a new variable of this kind has to be added
// here.
const char* const kStubVariables[] = {"VELMO_STUB_WRITES", "VELMO_STUB_PORT", "VELMO_STUB_STDERR", "VELMO_STUB_EXIT",
                                      "VELMO_STUB_IGNORE_TERM"};

// One line of the stand-in engine's echo file: what a launch received.
struct Launch {
    // Zero if the line carries no pid. The tests use it to send signals and to see whether that
    // very process has ended.
    qint64 pid = 0;
    QStringList argv;
    QJsonObject env;
    QString cwd;
};

}  // namespace

// Drives one engine per test in a fresh temporary folder. The count of launches() tells how often
// a child was really started, and the collected log tells how each ended; together they show
// restarts that the public state alone would hide.
class EngineProcessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Filled by the observer set in init(). Several tests require it to be empty or to grow by one
    // line, so a new log message in the launch path can break them.
    QStringList log;
    int observer = 0;

    QString echoPath() const { return dir->filePath("echo.jsonl"); }
    QString rootPath() const { return dir->filePath("root"); }

    // Reads the whole echo file anew at each call, oldest launch first, so it can be polled inside
    // waitUntil. Before the first child has written, the file is missing and the list is empty.
    QList<Launch> launches() const {
        QList<Launch> out;
        QFile f(echoPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Splitting at line breaks leaves an empty piece after the last one, which would
            // otherwise be counted as a launch.
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Launch l;
            l.pid = o.value("pid").toInteger();
            for (const QJsonValue& a : o.value("argv").toArray())
                l.argv << a.toString();
            l.env = o.value("env").toObject();
            l.cwd = o.value("cwd").toString();
            out << l;
        }
        return out;
    }
    bool logged(const QString& line) const { return log.contains(line); }
    int loggedStartingWith(const QString& prefix) const {
        int n = 0;
        // startsWith gives a bool, which adds 1 for a match and 0 otherwise.
        for (const QString& l : log)
            n += l.startsWith(prefix);
        return n;
    }
    // Asks the current stand-in engine to exit with `code`.
    void requestExit(int code) {
        // Written under another name and renamed at the end, so the child, which watches for
        // control/exit, cannot see the file before the code is in it. QFile::rename does not
        // replace an existing file, so an earlier request must be gone before the next is made.
        QFile f(dir->filePath("control/exit.tmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(code));
        f.close();
        QVERIFY(QFile::rename(dir->filePath("control/exit.tmp"), dir->filePath("control/exit")));
    }
    // Signal 0 delivers nothing and merely asks whether the process can be signalled. A child that
    // has ended still counts until its parent has collected it, so callers poll this when they
    // wait for an end.
    static bool alive(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

private slots:
    // The data root is named but not created here; making it is part of the launch. The control
    // folder must exist beforehand, since requestExit writes into it.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QDir(dir->path()).mkdir("control");
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        qputenv("VELMO_ROOT", rootPath().toUtf8());
        qputenv("VELMO_STUB_ECHO", echoPath().toUtf8());
        qputenv("VELMO_STUB_CONTROL", dir->filePath("control").toUtf8());
        qputenv("VELMO_AI_PROXY_URL", "http://127.0.0.1:9/proxy");
        for (const char* v : kStubVariables)
            qunsetenv(v);
        log.clear();
        // The lambda holds this object, so the observer has to be removed again in cleanup(), or a
        // later message would be added by an observer nobody wants any more.
        observer = Log::addObserver([this](const QString& m) { log << m; });
    }
    void cleanup() {
        // Taken off before the folder is deleted. The engines are local to the tests and are gone
        // by now.
        Log::removeObserver(observer);
        dir.reset();
    }

    void launchesWithTheContractAndPublishesAfterPrepare() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        QList<EngineState> changes;
        engine.onChange = [&](const EngineState& s) { changes << s; };
        std::optional<EngineClient> prepared;
        // Starts as true so that a prepare which never runs fails the check below instead of
        // passing it.
        bool publishedDuringPrepare = true;
        // Runs between handshake and publication. It is given the new client as an argument
        // because the engine does not offer it yet: hasClient() and isReady() must both still be
        // false at this point.
        engine.setPrepare([&](EngineClient c) -> QCoro::Task<void> {
            prepared = c;
            publishedDuringPrepare = engine.hasClient() || engine.isReady();
            co_return;
        });
        engine.start();
        // Checked before any event is handled, so the starting state has to be set within start()
        // itself.
        QVERIFY(engine.state().isStarting());
        QVERIFY(engine.launchedWithRelay());
        QVERIFY(waitUntil([&] { return engine.isReady(); }));

        QCOMPARE(launches().size(), 1);
        const Launch l = launches().first();
        QCOMPARE(engine.client()->port(), 51234);
        // The token the client uses is compared with the one the child received in its
        // environment; a mismatch would have the engine refuse the app's requests.
        QCOMPARE(engine.client()->token(), l.env.value("VELMO_ENGINE_TOKEN").toString());
        QCOMPARE(engine.client()->token().size(), 72);
        QCOMPARE(prepared, engine.client());
        QVERIFY(!publishedDuringPrepare);
        // The practice folder beside the programs, where the build puts it, comes last.
        QStringList argv = l.argv;
        // The sample folder depends on how the build is laid out, so the option and its value are
        // taken out when present and the rest is compared exactly.
        if (const qsizetype sample = argv.indexOf("--sample-dir"); sample >= 0) {
            QVERIFY(argv.value(sample + 1).endsWith("/Sample"));
            argv.remove(sample, 2);
        }
        QCOMPARE(argv, (QStringList{"--index-dir", "index", "--data-dir", "data", "--exit-on-stdin-eof"}));
        QCOMPARE(QDir(l.cwd).canonicalPath(), QDir(rootPath()).canonicalPath());
        QCOMPARE(l.env.value("VELMO_GITHUB_MODE").toString(), QStringLiteral("none"));
        // The proxy address set in init() has no slash at its end, and one is put in before
        // "ai/openrouter".
        QCOMPARE(l.env.value("VELMO_OPENROUTER_URL").toString(), QStringLiteral("http://127.0.0.1:9/proxy/ai/openrouter"));
        QVERIFY(l.env.value("PATH").toString().endsWith(":/opt/homebrew/bin:/usr/local/bin"));
        QVERIFY(logged("engine ready on port 51234"));
        QCOMPARE(changes, QList<EngineState>{EngineState::ready()});  // start()'s own starting notifies nobody
    }

    // In the scripts a bar parts one write from the next, @400 is a pause between them, and PORT
    // is replaced by the value of VELMO_STUB_PORT.
    void handshakeVariants_data() {
        QTest::addColumn<QByteArray>("writes");
        QTest::addColumn<bool>("ready");
        QTest::newRow("one write") << QByteArray("{\"port\":PORT}\n") << true;
        QTest::newRow("late") << QByteArray("@400|{\"port\":PORT}\n") << true;
        // Each chunk is judged by itself and not kept for the next: neither the first half nor the
        // second is a JSON object, so no port is ever found.
        QTest::newRow("split across writes") << QByteArray("{\"po|@400|rt\":PORT}\n") << false;
        QTest::newRow("never") << QByteArray("") << false;
        // Both lines arrive in one write, and the first one decides, so the good second line is
        // lost. In the rows below the good line comes in a write of its own and is still accepted.
        QTest::newRow("another line first") << QByteArray("hello\n{\"port\":PORT}\n") << false;
        QTest::newRow("string port, then a good line") << QByteArray("{\"port\":\"PORT\"}\n|@400|{\"port\":PORT}\n") << true;
        QTest::newRow("array, then a good line") << QByteArray("[1]\n|@400|{\"port\":PORT}\n") << true;
        QTest::newRow("invalid UTF-8, then a good line") << QByteArray("\xff\xfe\n|@400|{\"port\":PORT}\n") << true;
    }
    void handshakeVariants() {
        QFETCH(QByteArray, writes);
        QFETCH(bool, ready);
        qputenv("VELMO_STUB_WRITES", writes);
        qputenv("VELMO_STUB_PORT", "40123");
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        // Waits for the child to have really started, so that the time allowed below is not spent
        // on starting it.
        QVERIFY(waitUntil([&] { return launches().size() == 1; }));
        // A good row may take up to 5 s and ends as soon as the engine is ready. A bad row has to
        // sit out its 1200 ms, chosen longer than the pause in the scripts so that the late write
        // is included.
        QCOMPARE(waitUntil([&] { return engine.isReady(); }, ready ? 5000 : 1200), ready);
        if (ready)
            QCOMPARE(engine.client()->port(), 40123);
        else
            QVERIFY(engine.state().isStarting() && !engine.hasClient());
        QCOMPARE(loggedStartingWith("engine ready on port"), ready ? 1 : 0);
    }

    // Restarts at 0 s, 100 s and 200 s; by 650 s the first has aged out, so a fourth
    // termination still restarts.
    void restartWindowSlides() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        // Virtual milliseconds. At 650 s a window of 600 s reaches back to 50 s, so the restart at
        // 0 s is out and those at 100 s and 200 s remain: two, which leaves room for a third.
        const QList<qint64> at{0, 100'000, 200'000, 650'000};
        for (int i = 0; i < at.size(); ++i) {
            // advance() takes a step, not a moment, hence the difference to the time already
            // passed.
            clock.advance(at[i] - clock.elapsedMs());
            const int before = launches().size();
            if (i == 1) {
                ::kill(static_cast<pid_t>(launches().last().pid), SIGKILL);  // a signal reports its number
            } else {
                // A different code each time, 20, 22 and 23, so that the log shows which round an
                // exit belongs to; round 1 ends by a signal and is logged with 9.
                requestExit(20 + i);
            }
            // The launch count is part of the condition because isReady() alone could still be
            // true for the engine that is just ending.
            QVERIFY(waitUntil([&] { return launches().size() == before + 1 && engine.isReady(); }));
        }
        QVERIFY(logged("engine exited with status 20"));
        QVERIFY(logged("engine exited with status 9"));
        QVERIFY(logged("engine exited with status 23"));
        // One start and four restarts.
        QCOMPARE(launches().size(), 5);
    }

    void fourthTerminationWithin600sFails() {
        // The child exits with this code at each launch, so no control file is needed and the
        // restarts follow one another until the policy gives up.
        qputenv("VELMO_STUB_EXIT", "7");
        VirtualClock clock;
        EngineProcess engine(&clock);
        QList<EngineState> changes;
        engine.onChange = [&](const EngineState& s) { changes << s; };
        engine.start();
        QVERIFY(waitUntil([&] { return engine.state().isFailed(); }));
        const QString message = QStringLiteral("검색 엔진이 멈췄어요 (종료 코드 7). 로그: ") +
                                Paths::display(Paths::stateDir() + "/engine.log");
        QCOMPARE(engine.state(), EngineState::failed(message));
        // One start and three restarts make four launches. The fourth exit leads to the failed
        // state instead of another launch, yet it is logged like the others.
        QCOMPARE(launches().size(), 4);
        QCOMPARE(loggedStartingWith("engine exited with status 7"), 4);
        QVERIFY(!engine.hasClient());

        // A failed state is left only by retry() or restart(), which allow three restarts again.
        QTest::qWait(300);
        QCOMPARE(launches().size(), 4);
        qputenv("VELMO_STUB_EXIT", "8");
        engine.retry();
        // retry() clears the count of restarts, so four more launches follow: 4 + 4 = 8. The
        // failed state has to be checked together with the count, as it is already set before
        // retry().
        QVERIFY(waitUntil([&] { return launches().size() == 8 && engine.state().isFailed(); }));
        QVERIFY(engine.state().message.contains("(종료 코드 8)"));
        QCOMPARE(changes.last(), engine.state());
    }

    void stopWhileReadyKeepsStateAndDoesNotRestart() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        // Read before stop(), so that the end of this very process can be waited for.
        const qint64 pid = launches().first().pid;
        const auto client = engine.client();
        engine.stop();
        // A wanted stop is not a state of its own: the engine still counts as ready and keeps its
        // client, though the child is going away.
        QVERIFY(engine.isReady());
        QCOMPARE(engine.client(), client);
        QVERIFY(waitUntil([&] { return !alive(pid); }));
        // The child is gone by now; the pause gives its exit report time to arrive, which must be
        // neither logged nor answered with a restart.
        QTest::qWait(200);
        QCOMPARE(loggedStartingWith("engine exited"), 0);
        QCOMPARE(launches().size(), 1);
    }

    void handshakeAfterStopIsIgnored() {
        qputenv("VELMO_STUB_WRITES", "@400|{\"port\":PORT}\n");
        qputenv("VELMO_STUB_IGNORE_TERM", "1");  // it lives on and still writes its line
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return launches().size() == 1; }));
        engine.stop();
        // Longer than the pause before the child writes its handshake, so the line does come in
        // and has to be ignored.
        QTest::qWait(900);
        QVERIFY(engine.state().isStarting());
        QVERIFY(!engine.hasClient());
        QVERIFY(log.isEmpty());
        // Shows that the child really outlived the request to end. Had it died, the silence above
        // would prove nothing about late handshakes.
        QVERIFY(alive(launches().first().pid));
    }

    // The engine dies while `prepare` still waits: the late prepare publishes nothing.
    void prepareOutlivingItsEngineChangesNothing() {
        VirtualClock clock;
        // A clock of its own for the waiting prepare, so it can be woken at a chosen moment
        // without moving the time of the restart policy and the handshake limit.
        VirtualClock prepareClock;
        EngineProcess engine(&clock);
        int prepares = 0;
        engine.setPrepare([&](EngineClient) -> QCoro::Task<void> {
            // Only the first prepare waits. The second returns at once, so the replacement engine
            // becomes ready while the first prepare is still asleep.
            if (++prepares == 1)
                co_await prepareClock.sleep(10'000);
        });
        engine.start();
        QVERIFY(waitUntil([&] { return prepares == 1; }));
        requestExit(5);
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        QVERIFY(logged("engine exited with status 5"));
        QCOMPARE(launches().size(), 2);
        const QString second = launches().last().env.value("VELMO_ENGINE_TOKEN").toString();
        QCOMPARE(engine.client()->token(), second);

        int clientChanges = 0;
        // Connected after the second engine is ready, so the count begins at zero and would catch
        // any change made by the first prepare once it wakes.
        connect(&engine, &EngineProcess::clientChanged, this, [&] { ++clientChanges; });
        prepareClock.advance(10'000);
        velmo::test::drainEvents();
        QCOMPARE(engine.client()->token(), second);
        QCOMPARE(clientChanges, 0);
        QVERIFY(engine.isReady());
    }

    // A child that is no longer the current engine reports its end; that is not a
    // termination of the current engine.
    void reportOfAReplacedChildIsIgnored() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        const qint64 first = launches().first().pid;
        // Called while an engine is running: a second child takes over with a new token, and the
        // end of the first must not count as a failure or use up a restart.
        engine.start();  // replaces the child; the first loses its lifeline and exits
        QVERIFY(waitUntil([&] { return launches().size() == 2 && !alive(first); }));
        // Two ready messages are needed, because isReady() may still speak for the first child.
        QVERIFY(waitUntil([&] { return loggedStartingWith("engine ready on port") == 2; }));
        QTest::qWait(200);
        QCOMPARE(loggedStartingWith("engine exited"), 0);
        QCOMPARE(launches().size(), 2);
        QVERIFY(engine.isReady());
        QCOMPARE(engine.client()->token(), launches().last().env.value("VELMO_ENGINE_TOKEN").toString());
    }

    void restartRelaunchesAndRotatesTheLog() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        QList<EngineState> changes;
        engine.onChange = [&](const EngineState& s) { changes << s; };
        for (int i = 1; i <= 3; ++i) {
            // The child takes the text when it starts, so it has to be set before the launch of
            // that round.
            qputenv("VELMO_STUB_STDERR", QByteArray("launch ") + QByteArray::number(i));
            i == 1 ? engine.start() : engine.restart();
            QVERIFY(waitUntil([&] { return engine.isReady() && launches().size() == i; }));
        }
        // A restart goes through starting, while the very first start() adds no such entry, so
        // three launches give five changes and not six.
        QCOMPARE(changes, (QList<EngineState>{EngineState::ready(), EngineState::starting(), EngineState::ready(),
                                              EngineState::starting(), EngineState::ready()}));
        auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // The child's stderr goes to the engine log, and each launch rotates it: after three
        // launches the third text is current and the second is in the previous log.
        QCOMPARE(read(EngineLaunch::logPath()), QStringLiteral("launch 3\n"));
        QCOMPARE(read(EngineLaunch::previousLogPath()), QStringLiteral("launch 2\n"));
        QCOMPARE(loggedStartingWith("engine exited"), 0);
    }

    void startFailures() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        int changes = 0;
        engine.onChange = [&](const EngineState&) { ++changes; };

        qputenv("VELMO_ENGINE_BIN", "/nonexistent/velmo-engine");
        engine.start();
        // The second call fails in the same way; the observer must hear about it once, as neither
        // state nor message differs.
        engine.start();
        const QString message = QStringLiteral("VELMO_ENGINE_BIN이 가리키는 파일을 실행할 수 없어요: /nonexistent/velmo-engine");
        QVERIFY(waitUntil([&] { return engine.state().isFailed(); }));
        QCOMPARE(engine.state(), EngineState::failed(message));
        QCOMPARE(changes, 1);  // the same failure twice notifies once
        QCOMPARE(log.first(), QStringLiteral("engine not started: ") + message);

        // A data root that cannot be made.
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        QFile blocker(dir->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The parent of this path is an ordinary file, so the folder cannot be made whatever
        // rights the test runs with, even as root.
        const QString root = dir->filePath("file/root");
        qputenv("VELMO_ROOT", root.toUtf8());
        engine.retry();
        QVERIFY(waitUntil([&] { return engine.state().isFailed(); }));
        QCOMPARE(engine.state(), EngineState::failed(QStringLiteral("검색 데이터를 둘 폴더를 만들 수 없어요: ") + root));
        QVERIFY(log.last().startsWith(QStringLiteral("engine not started: cannot make ") + root + ": "));

        // An executable file that cannot be run.
        qputenv("VELMO_ROOT", rootPath().toUtf8());
        const QString broken = dir->filePath("broken-engine");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes all hex digits that follow: in one
        // piece, the E would be read as part of it.
        f.write("\x7f" "ELF but not really");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMO_ENGINE_BIN", broken.toUtf8());
        // Remembered so that the check at the end can ask for exactly one new line; the failures
        // above have already left theirs.
        const int lines = log.size();
        engine.retry();
        QVERIFY(waitUntil([&] { return engine.state().isFailed(); }));
        QVERIFY2(engine.state().isFailed() && engine.state().message.startsWith("검색 엔진을 띄우지 못했어요: "),
                 qPrintable(engine.state().message));
        // The failure leaves a trace in the log, not only in the tray menu.
        QCOMPARE(log.size(), lines + 1);
        QVERIFY2(log.last().startsWith(QStringLiteral("engine not started: ") + broken + ": "), qPrintable(log.last()));
    }

    // An engine that never writes its handshake is stopped after 30 s and goes through the
    // restart policy; one that ignores the polite request is killed.
    void hungHandshakeIsStoppedAndRestarted_data() {
        QTest::addColumn<bool>("ignoresTerm");
        // The signal that ended the child, as the exit message reports it: 15 is SIGTERM, the
        // polite request, and 9 is SIGKILL, which cannot be ignored.
        QTest::addColumn<QString>("status");
        QTest::newRow("ends on request") << false << "15";
        QTest::newRow("ignores the request") << true << "9";
    }
    void hungHandshakeIsStoppedAndRestarted() {
        QFETCH(bool, ignoresTerm);
        QFETCH(QString, status);
        qputenv("VELMO_STUB_WRITES", "");
        if (ignoresTerm)
            qputenv("VELMO_STUB_IGNORE_TERM", "1");
        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return launches().size() == 1; }));
        // One millisecond short of the limit, when nothing may have happened yet. The next step of
        // 1 ms then hits the limit exactly.
        clock.advance(EngineProcess::handshakeLimitMs - 1);
        QTest::qWait(100);
        QVERIFY(log.isEmpty());
        QVERIFY(alive(launches().first().pid));

        clock.advance(1);
        // Expected straight after advance(), with no wait in between, so the timeout has to act
        // while the clock is being moved.
        QCOMPARE(log.value(0), QStringLiteral("engine gave no handshake within 30 s: stopping it"));
        // The clock stands still from here on, so the kill after the grace period must not depend
        // on it; the wait allows that period plus 3 s for the relaunch.
        QVERIFY(waitUntil([&] { return launches().size() == 2; }, EngineProcess::stopGraceMs + 3000));
        QVERIFY(!alive(launches().first().pid));
        QVERIFY(logged("engine exited with status " + status));
        QVERIFY(engine.state().isStarting());
        QVERIFY(!engine.hasClient());

        // Each relaunch has its own limit; a handshake in time cancels it.
        qunsetenv("VELMO_STUB_WRITES");
        // The second child was started with the empty script and is still silent. Unsetting the
        // variable helps none but a new child, hence the restart.
        engine.restart();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        // Twice the limit goes by on a ready engine. A timer left over from either launch would
        // fire now and raise the count above one.
        clock.advance(EngineProcess::handshakeLimitMs * 2);
        QTest::qWait(100);
        QCOMPARE(loggedStartingWith("engine gave no handshake"), 1);
        QVERIFY(engine.isReady());
    }

    // An instance beside the session's owner leaves the owner's engine log alone.
    void launchWithoutTheLogLeavesEngineLogAlone() {
        QDir().mkpath(Paths::stateDir());
        // The QFile is used again further down to read the same path, which is why it is closed
        // after writing.
        QFile owner(EngineLaunch::logPath());
        QVERIFY(owner.open(QIODevice::WriteOnly | QIODevice::Truncate));
        owner.write("the owner's engine\n");
        owner.close();
        // An earlier test may have left a previous log; it is removed so that finding one at the
        // end can mean nothing but a rotation.
        QFile::remove(EngineLaunch::previousLogPath());
        qputenv("VELMO_STUB_STDERR", "beside");
        VirtualClock clock;
        EngineProcess engine(&clock);
        // Has to come before start(), since the log is rotated and opened during the launch. The
        // child still writes its stderr text, which must not end up in the owner's file.
        engine.setKeepsLog(false);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }));
        QVERIFY(owner.open(QIODevice::ReadOnly));
        QCOMPARE(owner.readAll(), QByteArray("the owner's engine\n"));
        QVERIFY(!QFile::exists(EngineLaunch::previousLogPath()));
    }
};

VELMO_TEST_CLASS(EngineProcessTest)
#include "EngineProcessTest.moc"
