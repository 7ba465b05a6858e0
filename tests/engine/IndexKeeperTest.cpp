// The index keeper against a loopback fake engine: credential pushes to every new engine,
// the sync cycle with its log lines and problem texts, automatic checks on the virtual clock.
#include <atomic>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "account/MemoryTokenStore.h"
#include "analytics/Analytics.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/ReplyGate.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::waitUntil;
using Reply = FakeHttpServer::Reply;

namespace {

// The extra text is pasted in as it stands, so it must begin with a comma and hold whole members:
// "running" with ,"step":"embed" gives {"state":"running","step":"embed"}. Nothing is escaped.
std::string refreshJson(const std::string& state, const std::string& extra = {}) {
    return "{\"state\":\"" + state + "\"" + extra + "}";
}
// The extra here lands beside refresh, at the top level, and follows the same leading-comma rule.
// Chunks are fixed at 0, so tests that need a filled index write the whole reply out by hand.
std::string indexJson(const std::string& refresh, const std::string& extra = {}) {
    return "{\"chunks\":0,\"refresh\":" + refresh + extra + "}";
}
// The answer to a refresh or rebuild request. Its refresh part already carries a state, and that
// decides whether the keeper goes on to follow the sync or ends it at once.
std::string startedJson(const std::string& refresh) { return "{\"started\":true,\"refresh\":" + refresh + "}"; }

// A body that is not a JSON object gives an empty object, so a comparison on it fails in the
// ordinary way.
QJsonObject bodyOf(const FakeHttpServer::Request& r) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
}

// Runs a task in the background, keeping it alive until it ends.
class Background {
public:
    // A QCoro task runs at once up to its first real wait, so the flag may already be true when
    // launch returns. Tests use both sides of this: a call that needs no answer must be finished
    // immediately, and one that waits can be looked at in the middle.
    template <typename T>
    std::shared_ptr<bool> launch(QCoro::Task<T>&& task) {
        auto done = std::make_shared<bool>(false);
        tasks_.push_back(wrap(std::move(task), done));
        return done;
    }

private:
    // Task and flag are taken by value, so they live in the coroutine's own frame for as long as
    // it is suspended. References would point at arguments that are gone after launch returns.
    template <typename T>
    static QCoro::Task<void> wrap(QCoro::Task<T> task, std::shared_ptr<bool> done) {
        // An exception is swallowed and the flag is still set, so a true flag means that the task
        // ended, not that it succeeded. Tests therefore check the keeper's state or the requests
        // afterwards.
        try {
            co_await std::move(task);
        } catch (...) {
        }
        *done = true;
    }
    // Finished tasks are kept as well; the list grows over the run, because the test object is
    // shared by all test functions.
    std::vector<QCoro::Task<void>> tasks_;
};

}  // namespace

// Every test function gets a new fake server, clock, defaults, engine and keeper from init, and
// cleanup takes them down again. The engine process is really launched, but it only reports a
// port, so all its HTTP traffic ends at the fake server, where requests are recorded. Tests choose
// themselves when to call startEngine and keeper_->start(), because the order of the two is part
// of what is checked.
class IndexKeeperTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeHttpServer> engineHost_;
    // The engine and the keeper share this clock. Their timers fire only when a test advances it,
    // while network answers still take real time.
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<EngineProcess> engine_;
    // Holds plain pointers to the engine, the clock and the defaults, so it has to go before them.
    std::unique_ptr<IndexKeeper> keeper_;
    Background background_;
    QStringList log_;
    // The number Log gave for the observer, needed to remove it in cleanup.
    int logObserver_ = 0;
    QList<AnalyticsEvent> events_;
    // The renewals asked for, in order. A "!" marks a forced one; the bare name is a routine one.
    QStringList renewals_;

    // Starts the engine process; its stand-in announces the fake engine's port.
    void startEngine() {
        engine_->start();
        // The client appears only after the prepare hook from makeKeeper has finished, so the AI
        // keys are already with the server when this returns. A failed QVERIFY leaves only this
        // helper, not the calling test.
        QVERIFY(waitUntil([&] { return engine_->client().has_value(); }));
    }
    void makeKeeper() {
        keeper_ = std::make_unique<IndexKeeper>(engine_.get(), IndexKeeperServices{clock_.get(), defaults_.get()});
        IndexKeeper* keeper = keeper_.get();
        // The AI keys are sent while the engine is being prepared, before it counts as ready. That
        // puts them ahead of the other credentials, which the keeper sends in answer to readiness.
        engine_->setPrepare([keeper](EngineClient c) { return keeper->pushAIKeys(c); });
        // The replacement only notes the call and changes no token, so a connection reported as
        // refused stays refused and each further request for a renewal can be counted.
        keeper->linear()->renewal = [this](bool force) -> QCoro::Task<void> {
            renewals_.append(force ? "linear!" : "linear");
            co_return;
        };
        keeper->gdrive()->renewal = [this](bool force) -> QCoro::Task<void> {
            renewals_.append(force ? "gdrive!" : "gdrive");
            co_return;
        };
        // Notion renews through the relay: the stand-in transport answers every renewal.
        keeper->notion()->api.send = [this](OAuthRequest request, std::stop_token) -> QCoro::Task<OAuthAnswer> {
            // Only the renewal path is noted. Whatever the path, the answer is a fresh token with
            // status 200.
            if (request.url.path().endsWith(QStringLiteral("/notion/refresh")))
                renewals_.append("notion!");
            co_return OAuthAnswer{R"({"token":"nt2"})", 200};
        };
    }
    void saveAllConnectors() {
        keeper_->notion()->setSaved(NotionConnection{"nt", "nr", "Acme"});
        // T1 is the muted team that the credentials test expects to find again under muted_teams
        // in the request body.
        keeper_->linear()->setSaved(LinearConnection{"lt", "lr", 0, "Acme", "w1", {"T1"}});
        keeper_->gdrive()->setSaved(GDriveConnection{"gt", "gr", 0, "a@b.c", "acc", {}});
    }
    // Gives "METHOD /path" for each recorded request, so that a whole sequence can be compared at
    // once.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : engineHost_->requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    int count(const std::string& method, const std::string& path) const {
        // The cast is there for QCOMPARE, which wants both sides of the same type; the expected
        // counts are int.
        return static_cast<int>(engineHost_->requests(method, path).size());
    }
    // Lets the background work run, moving the virtual clock on whenever only a timer is left.
    void pumpUntil(const std::function<bool()>& condition, int rounds = 20) {
        // Each round gives the condition up to 150 ms of real time before touching the clock, so
        // an answer still on its way is not overtaken by a timer. It gives up quietly after the
        // last round, which is about 3 s for 20 rounds, so callers must check the condition
        // themselves.
        for (int i = 0; i < rounds && !condition(); ++i) {
            waitUntil([&] { return condition(); }, 150);
            if (condition())
                break;
            // A negative value means that no timer is waiting. Otherwise the clock moves just as
            // far as the nearest one, so no timer is jumped over together with a later one.
            const qint64 next = clock_->nextTimerIn();
            if (next >= 0)
                clock_->advance(next);
        }
    }
    // The whole line has to match; a part of it is not enough.
    bool logged(const QString& line) const { return log_.contains(line); }

private slots:
    void initTestCase() {
        // A stand-in engine program: it announces the fake engine's port and waits for its lifeline.
        dir_ = std::make_unique<QTemporaryDir>();
        const QString script = dir_->path() + "/fake-engine";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The port goes out as one line of JSON. After that exec turns the shell into cat, which
        // blocks on standard input, so the process lives until that input is closed and leaves no
        // extra shell behind.
        f.write("#!/bin/sh\nprintf '{\"port\":%s}\\n' \"$VELMO_FAKE_ENGINE_PORT\"\nexec cat >/dev/null\n");
        f.close();
        // The file was created by an ordinary write, and without the execute bit it could not be
        // launched.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMO_ENGINE_BIN", script.toLocal8Bit());
        qputenv("VELMO_ROOT", (dir_->path() + "/root").toLocal8Bit());
        // Connections are kept in memory, and the relay is a local address.
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        // The stores are set once for the whole run; init does not replace them between tests.
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());
        qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9");
    }

    void init() {
        engineHost_ = std::make_unique<FakeHttpServer>();
        // The script reads this variable when it is launched, so the server must exist and its
        // port must be set before startEngine is called.
        qputenv("VELMO_FAKE_ENGINE_PORT", QByteArray::number(engineHost_->port()));
        // By default every credential is accepted and the index is idle and empty. A test that
        // calls on again for the same method and path replaces the reply from there on.
        engineHost_->on("POST", "/ai/credentials", Reply{200, R"({"openrouter":true,"brivana":true})"});
        engineHost_->on("POST", "/github/credentials", Reply{200, R"({"connected":true})"});
        engineHost_->on("POST", "/notion/credentials", Reply{200, R"({"connected":true})"});
        engineHost_->on("POST", "/linear/credentials", Reply{200, R"({"connected":true})"});
        engineHost_->on("POST", "/gdrive/credentials", Reply{200, R"({"connected":true})"});
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"))});
        clock_ = std::make_unique<VirtualClock>();
        // Settings written by an earlier test, such as autoSync, would otherwise still be on disk
        // for this one.
        QFile::remove(dir_->path() + "/defaults.json");
        defaults_ = std::make_unique<UserDefaults>(dir_->path() + "/defaults.json");
        engine_ = std::make_unique<EngineProcess>(clock_.get());
        makeKeeper();
        // Cleared after the keeper is made, so that the records begin with what the test itself
        // causes.
        log_.clear();
        events_.clear();
        renewals_.clear();
        logObserver_ = Log::addObserver([this](const QString& m) { log_.append(m); });
        Analytics::sink = [this](const AnalyticsEvent& e) { events_.append(e); };
    }

    void cleanup() {
        // The observer and the sink both write into this object's lists, so they are detached
        // before the teardown starts and its lines and events are not recorded.
        Log::removeObserver(logObserver_);
        Analytics::sink = nullptr;
        // The keeper points at the engine and must be gone before the engine is stopped and
        // destroyed. The events left over from both are then drained while the server is still
        // there.
        keeper_.reset();
        engine_->stop();
        engine_.reset();
        velmo::test::drainEvents();
        // Close our connections first, so that the fake engine need not wait them out.
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        engineHost_.reset();
    }

    // ---- credentials ------------------------------------------------------------------

    void newEngineGetsAIKeysFirstThenEveryConnection() {
        // Saved before the engine starts, so that the first round of pushes already has all three
        // tokens to send.
        saveAllConnectors();
        keeper_->start();
        startEngine();
        // The third read is the last entry of the expected sequence, so all five credential
        // requests have arrived once it is counted.
        QVERIFY(waitUntil([&] { return count("GET", "/index") >= 3; }));
        const auto got = paths();
        const std::vector<std::string> expected{
            "POST /ai/credentials",     "POST /github/credentials", "POST /notion/credentials", "GET /index",
            "POST /linear/credentials", "POST /gdrive/credentials", "GET /index",               "GET /index"};
        std::string seen;
        for (const auto& g : got)
            seen += g + "; ";
        // The size is compared first because std::equal would read past the end of a shorter list.
        // Requests after the expected ones are allowed, and a failure prints the sequence that
        // really came.
        QVERIFY2(got.size() >= expected.size() && std::equal(expected.begin(), expected.end(), got.begin()), seen.c_str());
        // Signed out: both AI names are sent as null.
        const auto ai = bodyOf(engineHost_->requests("POST", "/ai/credentials")[0]);
        QVERIFY(ai.contains("openrouter") && ai.value("openrouter").isNull());
        QVERIFY(ai.contains("brivana") && ai.value("brivana").isNull());
        QCOMPARE(bodyOf(engineHost_->requests("POST", "/github/credentials")[0]), (QJsonObject{{"mode", "gh"}}));
        const auto linear = bodyOf(engineHost_->requests("POST", "/linear/credentials")[0]);
        QCOMPARE(linear.value("muted_teams").toArray().first().toString(), QStringLiteral("T1"));
        QVERIFY(keeper_->connected());
        // Without the "!": these are routine renewals and not the forced ones that follow a
        // refusal.
        QVERIFY(renewals_.contains("linear") && renewals_.contains("gdrive"));
    }

    void signedInAccountTokenGoesUnderBothNames() {
        // Set before the start, because the token is asked for while the engine is being prepared.
        // Later it would miss the only push this test makes.
        keeper_->sessionToken = [] { return std::optional<QString>("session-1"); };
        startEngine();
        // No wait is needed here: startEngine returns only when this request has been answered.
        const auto ai = bodyOf(engineHost_->requests("POST", "/ai/credentials")[0]);
        QCOMPARE(ai, (QJsonObject{{"openrouter", "session-1"}, {"brivana", "session-1"}}));
    }

    // The session is read off the main thread: until its read ends no AI key reaches the
    // engine (nothing is sent without it), and the read pushes them to the running engine.
    void aiKeysWaitForTheSessionsRead() {
        bool known = false;
        keeper_->sessionTokenKnown = [&known] { return known; };
        keeper_->sessionToken = [] { return std::optional<QString>("session-1"); };
        startEngine();
        // The engine still becomes ready without the keys, so a slow keyring holds back the push
        // and not the start.
        QCOMPARE(count("POST", "/ai/credentials"), 0);
        QVERIFY(logged("ai keys wait for the keyring's answer"));
        known = true;
        // The keeper does not watch sessionTokenKnown. This call tells it that the answer has
        // changed, and it then sends the keys without a restart.
        keeper_->sessionTokenRead();
        QVERIFY(waitUntil([&] { return count("POST", "/ai/credentials") == 1; }));
        QCOMPARE(bodyOf(engineHost_->requests("POST", "/ai/credentials")[0]),
                 (QJsonObject{{"openrouter", "session-1"}, {"brivana", "session-1"}}));
    }

    void refusedGitHubLoginStillPushesConnectors() {
        // Replaced before the engine starts, so the very first GitHub push is the one refused.
        engineHost_->on("POST", "/github/credentials", Reply{401, R"({"error_kind":"key"})"});
        saveAllConnectors();
        keeper_->start();
        startEngine();
        // The same three reads as with an accepted login: the refusal does not shorten the round,
        // and each connector is still pushed exactly once.
        QVERIFY(waitUntil([&] { return count("GET", "/index") >= 3; }));
        QVERIFY(!keeper_->connected());
        QVERIFY(logged("github login not accepted: key"));
        QCOMPARE(count("POST", "/notion/credentials"), 1);
        QCOMPARE(count("POST", "/linear/credentials"), 1);
        QCOMPARE(count("POST", "/gdrive/credentials"), 1);
    }

    void pushWithoutEngineSendsNothing() {
        auto done = background_.launch(keeper_->pushLinear(LinearConnection{"t", {}, {}, {}, {}, {}}, true));
        // No event loop runs between the launch and this line, so the push must have returned
        // without waiting for anything.
        QVERIFY(*done);
        auto all = background_.launch(keeper_->pushCredentials());
        QVERIFY(*all);
        QVERIFY(engineHost_->requests().empty());
        // Having no engine is an ordinary state for a push, so it leaves no line in the log
        // either.
        QVERIFY(log_.isEmpty());
    }

    // What the push returns is this push's own GitHub answer, not the last known state.
    void pushCredentialsReportsItsOwnAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << 200 << R"({"connected":true})" << true;
        // A status of 200 is not enough: the answer's connected member decides.
        QTest::newRow("not connected") << 200 << R"({"connected":false})" << false;
        QTest::newRow("refused") << 401 << R"({"error_kind":"key"})" << false;
    }
    void pushCredentialsReportsItsOwnAnswer() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, connected);
        QVERIFY(!test::runTask(keeper_->pushCredentials()));  // no engine: nothing sent
        keeper_->start();
        startEngine();
        // The first round's GitHub request comes before its first index read, so it has had the
        // accepting reply by now. The keeper may thus be connected already, and the rows that
        // expect false show that the old state is not handed back.
        QVERIFY(waitUntil([&] { return count("GET", "/index") >= 1; }));
        engineHost_->on("POST", "/github/credentials", Reply{status, body.toStdString()});
        QCOMPARE(test::runTask(keeper_->pushCredentials()), connected);
        QCOMPARE(keeper_->connected(), connected);
    }

    void disconnectSendsNullsAndRereads() {
        startEngine();
        // Drops the AI key request from the start. The keeper was never started here, so no round
        // of pushes follows that could mix with this one.
        engineHost_->clearRequests();
        test::runTask(keeper_->linear()->push(std::nullopt));
        const auto sent = engineHost_->requests("POST", "/linear/credentials");
        QCOMPARE(sent.size(), size_t(1));
        // The bytes are compared, not the parsed object: members left empty must be sent as null
        // and not omitted. QJsonObject writes its keys in sorted order, which makes the text
        // predictable.
        QCOMPARE(QByteArray::fromStdString(sent[0].body),
                 QByteArray(R"({"muted_teams":[],"token":null,"workspace":null,"workspace_id":null})"));
        // After an accepted push the index is read once, and that read is where info below comes
        // from.
        QCOMPARE(count("GET", "/index"), 1);
        QVERIFY(keeper_->info());
    }

    void refusedPushLogsItsKind_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("kind key") << 401 << R"({"error_kind":"key"})" << "gdrive connection not accepted: key";
        // The body is not JSON and gives no kind, so the line falls back to "other".
        QTest::newRow("no kind") << 500 << "oops" << "gdrive connection not accepted: other";
    }
    void refusedPushLogsItsKind() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, line);
        startEngine();
        engineHost_->on("POST", "/gdrive/credentials", Reply{status, body.toStdString()});
        engineHost_->clearRequests();
        test::runTask(keeper_->pushGDrive(GDriveConnection{"t", {}, 0, {}, {}, {}}, true));
        QVERIFY(logged(line));
        QCOMPARE(count("GET", "/index"), 0);  // nothing more after a refusal
    }

    void pushStartsOneFollowLoop() {
        startEngine();
        // The replies are handed out one per read: the push's own read sees the sync running, and
        // the follow loop then sees it running and afterwards done.
        engineHost_->on("GET", "/index",
                        std::vector<Reply>{{200, indexJson(refreshJson("running", R"(,"step":"notion")"))},
                                           {200, indexJson(refreshJson("running", R"(,"step":"notion")"))},
                                           {200, indexJson(refreshJson("done"))}});
        engineHost_->clearRequests();
        test::runTask(keeper_->pushNotion(NotionConnection{"t", {}, {}}, true));
        // The push reads the index before it returns, so the step is known without waiting. The
        // engine's word "notion" is shown as a Korean phrase, while rawStep keeps the word itself.
        QCOMPARE(keeper_->step(), std::optional<QString>(QStringLiteral("노션 페이지 받는 중")));
        velmo::test::drainEvents();
        QVERIFY(keeper_->polling());
        // A second push while the loop runs adds no loop.
        test::runTask(keeper_->pushNotion(NotionConnection{"t", {}, {}}, true));
        velmo::test::drainEvents();
        pumpUntil([&] { return !keeper_->polling(); });
        QVERIFY(!keeper_->step());
        // The line is written once per followed sync, so a single one after two pushes shows that
        // the second joined the loop already running.
        QCOMPARE(log_.count("index refresh started"), 1);
    }

    // ---- the sync cycle ---------------------------------------------------------------

    void followsRunningSyncToDone() {
        startEngine();
        engineHost_->on("GET", "/index",
                        Reply{200, indexJson(refreshJson("idle"), R"(,"repo":"acme/widgets")")});
        // This read is where the keeper learns the repository. The reply to the start below names
        // none, yet firstSync has to give it.
        test::runTask(keeper_->check(false));
        // Held until the step before the engine's answer is read.
        test::ReplyGate gate;
        engineHost_->on("POST", "/index/refresh",
                        gate.hold(Reply{200, startedJson(refreshJson("running",
                                                                     R"(,"step":"repo","progress":{"done":1,"total":4})"))}));
        // The first turn of the follow loop gets the embed step. The second gets the finished
        // state, with the commit, build time and chunks that are checked at the end.
        engineHost_->on("GET", "/index",
                        std::vector<Reply>{
                            {200, indexJson(refreshJson("running", R"(,"step":"embed","progress":{"done":1,"total":2})"),
                                            R"(,"repo":"acme/widgets")")},
                            {200, R"({"chunks":1500,"commit":"0123456789abcdef","built_at":"2026-01-05T09:00:06Z",)"
                                  R"("repo":"acme/widgets","refresh":{"state":"done"}})"}});
        auto done = background_.launch(keeper_->refresh());
        // The step is set before the engine has answered, so the user sees the sync at once and a
        // second start is already held off.
        QCOMPARE(keeper_->step(), std::optional<QString>(QStringLiteral("준비 중")));
        gate.open();
        QVERIFY(waitUntil([&] { return keeper_->rawStep() == QStringLiteral("repo"); }));
        QCOMPARE(keeper_->step(), std::optional<QString>(QStringLiteral("GitHub 코드와 문서 받는 중")));
        QCOMPARE(keeper_->progress(), std::optional<SyncProgress>(SyncProgress{1, 4}));
        QCOMPARE(keeper_->firstSync(), std::optional<QString>(QStringLiteral("acme/widgets")));
        // A second start while the sync shows sends nothing.
        test::runTask(keeper_->refresh());
        // The call returned without a request because a step was showing.
        QCOMPARE(count("POST", "/index/refresh"), 1);
        // One turn of the follow loop lasts 3 s on the virtual clock, so each advance brings
        // exactly the next read.
        clock_->advance(3000);
        QVERIFY(waitUntil([&] { return keeper_->rawStep() == QStringLiteral("embed"); }));
        // Embedding stands at 1 of 2 while the line says 64%, so the figure is for the sync as a
        // whole and not the share of this step alone.
        QCOMPARE(keeper_->stepLine(), std::optional<QString>(QStringLiteral("검색 준비 중 · 64%")));
        clock_->advance(3000);
        QVERIFY(waitUntil([&] { return *done; }));
        QVERIFY(!keeper_->step() && !keeper_->progress() && !keeper_->polling());
        QVERIFY(logged("index refresh started"));
        // Only the first eight characters of the commit are logged: 0123456789abcdef becomes
        // 01234567.
        QVERIFY(logged("index refreshed: 01234567"));
        QCOMPARE(keeper_->builtAt(), std::optional<QDateTime>(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 6), Qt::UTC)));
        QCOMPARE(events_.size(), 1);
        QCOMPARE(events_[0].name(), QStringLiteral("index_ready"));
        const auto props = events_[0].properties();
        // Nothing had been built before, so this counts as the first index. The 1500 chunks fall
        // in the bucket from 1k to 10k.
        QCOMPARE(props.value("first").toBool(), true);
        QCOMPARE(props.value("chunks_bucket").toText(), QStringLiteral("1k-10k"));
        // Two advances of 3000 ms make 6 s, so the duration is taken from the virtual clock. The
        // LL gives the literal the type that toInt returns.
        QCOMPARE(props.value("seconds").toInt(), 6LL);
    }

    // A read (a check, a push's look) asked before the engine took a sync's start, that
    // answers once the sync is under way with the engine's state from before it, ends
    // nothing: the sync shows its step until its own reads say it is done, and is logged
    // done once.
    void aReadFromBeforeASyncEndsNothing_data() {
        QTest::addColumn<bool>("askedBeforeTheStart");
        QTest::addColumn<bool>("answeredWhileStarting");
        QTest::newRow("asked before the start, answered while it is awaited") << true << true;
        QTest::newRow("asked before the start, answered while the sync is followed") << true << false;
        QTest::newRow("asked while the start is awaited, answered then") << false << true;
        QTest::newRow("asked while the start is awaited, answered while the sync is followed") << false << false;
    }
    void aReadFromBeforeASyncEndsNothing() {
        QFETCH(bool, askedBeforeTheStart);
        QFETCH(bool, answeredWhileStarting);
        startEngine();
        // One gate holds the old read and the other the answer to the start. Opening them in
        // different orders produces the four rows.
        test::ReplyGate staleRead;
        test::ReplyGate start;
        // The handler blocks while it waits for the gate, so it cannot run on the thread that
        // opens it. Hence the count is atomic, and it is shared so that it lives as long as the
        // handler.
        auto reads = std::make_shared<std::atomic<int>>(0);
        engineHost_->on("GET", "/index", [reads, opened = staleRead.opened](const FakeHttpServer::Request&) {
            const int n = (*reads)++;
            // The first read is the old one. It says done and carries no commit, so if it were
            // believed it would log "index refreshed: -". Later reads tell the true story: embed,
            // then done with a commit.
            if (n == 0) {
                opened.wait();
                return Reply{200, indexJson(refreshJson("done"))};
            }
            if (n == 1)
                return Reply{200, indexJson(refreshJson("running", R"(,"step":"embed")"))};
            return Reply{200, R"({"chunks":1500,"commit":"0123456789abcdef","refresh":{"state":"done"}})"};
        });
        engineHost_->on("POST", "/index/refresh", start.hold(Reply{200, startedJson(refreshJson("running", R"(,"step":"repo")"))}));
        std::shared_ptr<bool> checked, synced;
        // The count is awaited so that the read has reached the server before the start is sent.
        // Without that the two requests could swap places and the row would test another case.
        if (askedBeforeTheStart) {
            checked = background_.launch(keeper_->check(false));
            QVERIFY(waitUntil([&] { return count("GET", "/index") == 1; }));
        }
        synced = background_.launch(keeper_->refresh());
        QVERIFY(waitUntil([&] { return count("POST", "/index/refresh") == 1; }));
        if (!askedBeforeTheStart) {
            checked = background_.launch(keeper_->check(false));
            QVERIFY(waitUntil([&] { return count("GET", "/index") == 1; }));
        }
        // With the start answered first, the old read arrives while the sync is being followed;
        // otherwise it arrives while the start is still awaited.
        if (!answeredWhileStarting) {
            start.open();
            QVERIFY(waitUntil([&] { return keeper_->rawStep() == QStringLiteral("repo"); }));
        }
        staleRead.open();
        QVERIFY(waitUntil([&] { return *checked; }));
        velmo::test::drainEvents();
        // The step is whatever it was before the old answer came: the waiting text if the start is
        // still held, or the repository step if it has been answered.
        QCOMPARE(keeper_->step(), answeredWhileStarting
                                      ? std::optional<QString>(QStringLiteral("준비 중"))
                                      : std::optional<QString>(QStringLiteral("GitHub 코드와 문서 받는 중")));
        QVERIFY(!logged("index refreshed: -"));
        // The rows answered while starting let the start go only here. The others are past it
        // already, so their wait below holds at once.
        start.open();
        QVERIFY(waitUntil([&] { return keeper_->rawStep() == QStringLiteral("repo"); }));
        QVERIFY(keeper_->polling());
        clock_->advance(3000);
        QVERIFY(waitUntil([&] { return keeper_->rawStep() == QStringLiteral("embed"); }));
        clock_->advance(3000);
        QVERIFY(waitUntil([&] { return *synced; }));
        QVERIFY(!keeper_->step() && !keeper_->polling());
        // filter finds the text anywhere in a line, so comparing the whole list checks both that
        // the end was logged once and that it named the right commit.
        QCOMPARE(log_.filter(QStringLiteral("index refreshed")), QStringList{QStringLiteral("index refreshed: 01234567")});
    }

    // A service that answered with what is not its answer (a sign-in page of the network in
    // its place) is named with its host, as every road names it.
    void failedSyncShowsProblem_data() {
        // Each row pairs what the engine reports with two separate results: the sentence for the
        // user and the coarser kind put into the analytics event. Many engine kinds fold into
        // "network" or "down".
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("more");  // further members of the refresh
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("eventKind");
        QTest::newRow("network") << "network" << "" << "인터넷 연결이 끊겨 동기화하지 못했어요" << "network";
        QTest::newRow("key") << "key" << "" << "동기화하지 못했어요" << "key";
        // Here error_kind is left out of the reply altogether. The keeper then has no problem
        // kind, logs "other" and reports "down".
        QTest::newRow("no kind") << "" << "" << "동기화하지 못했어요" << "down";
        QTest::newRow("unknown kind") << "weird" << "" << "동기화하지 못했어요" << "down";
        QTest::newRow("a sign-in page") << "web_page" << R"(,"error_host":"api.notion.com","error_detail":"a web page")"
                                        << "동기화하지 못했어요. 서비스(api.notion.com) 대신 웹 페이지가 답했어요. "
                                           "네트워크의 로그인 페이지일 수 있어요"
                                        << "down";
        QTest::newRow("the service's status") << "service" << R"(,"error_host":"api.linear.app","error_detail":"404")"
                                              << "동기화하지 못했어요. 서비스(api.linear.app)가 요청을 받지 않았어요 (404)"
                                              << "down";
        // A certificate, a proxy on the way or an address no name server knows stopped the
        // sync: named for who failed, in the meeting's words, and counted as the network's.
        QTest::newRow("a proxy refusing the tunnel")
            << "proxy_denied" << R"(,"error_host":"http://proxy.corp:3128","error_detail":"403")"
            << "동기화하지 못했어요. 프록시 http://proxy.corp:3128이 연결을 거절했어요 (403)" << "network";
        // Without an error_detail the proxy is said to have hung up; with 403, as above, it is
        // said to have refused. The Korean particle also follows the sound of the port's last
        // digit: 3128 takes 이, 3122 takes 가, and 70 further down takes 을.
        QTest::newRow("a proxy hanging up on the tunnel")
            << "proxy_denied" << R"(,"error_host":"http://proxy.corp:3122")"
            << "동기화하지 못했어요. 프록시 http://proxy.corp:3122가 연결을 끊었어요" << "network";
        QTest::newRow("a proxy asking a password")
            << "proxy_auth" << R"(,"error_host":"http://proxy.corp:3128")"
            << "동기화하지 못했어요. 프록시 http://proxy.corp:3128이 비밀번호를 요구해요" << "network";
        QTest::newRow("a proxy that cannot be reached")
            << "proxy_refused" << R"(,"error_host":"http://127.0.0.1:9")"
            << "동기화하지 못했어요. 프록시 http://127.0.0.1:9에 연결할 수 없어요" << "network";
        QTest::newRow("a proxy of another kind")
            << "proxy_unusable" << R"(,"error_host":"gopher://proxy.corp:70")"
            << "동기화하지 못했어요. 프록시 gopher://proxy.corp:70을 쓸 수 없어요" << "network";
        // The certificate reason arrives in English and is shown in Korean inside the brackets.
        // The proxy's address is kept whole, with its scheme and port.
        QTest::newRow("the proxy's certificate")
            << "proxy_certificate"
            << R"(,"error_host":"https://proxy.corp:3129","error_detail":"unable to get local issuer certificate")"
            << "동기화하지 못했어요. 프록시 https://proxy.corp:3129의 인증서를 믿을 수 없어요 (모르는 곳에서 발급한 인증서)"
            << "network";
        QTest::newRow("the service's certificate")
            << "certificate" << R"(,"error_host":"api.notion.com","error_detail":"self-signed certificate")"
            << "동기화하지 못했어요. api.notion.com의 인증서를 믿을 수 없어요 (자체 서명 인증서)" << "network";
        // With no detail to give, the sentence names only the address that could not be found.
        QTest::newRow("an address no name server knows")
            << "unresolved" << R"(,"error_host":"api.notoin.com")"
            << "동기화하지 못했어요. 서비스 주소(api.notoin.com)를 찾을 수 없어요" << "network";
    }
    void failedSyncShowsProblem() {
        QFETCH(QString, kind);
        QFETCH(QString, more);
        QFETCH(QString, problem);
        QFETCH(QString, eventKind);
        startEngine();
        // Both parts bring their own leading comma, so either may be empty. With kind "key" and
        // nothing more the refresh becomes {"state":"failed","error_kind":"key"}.
        const std::string extra =
            (kind.isEmpty() ? std::string() : ",\"error_kind\":\"" + kind.toStdString() + "\"") + more.toStdString();
        engineHost_->on("POST", "/index/refresh", Reply{200, startedJson(refreshJson("running"))});
        // The sync is seen running once before it fails, so the failure comes through the follow
        // loop and not from the reply to the start.
        engineHost_->on("GET", "/index",
                        std::vector<Reply>{{200, indexJson(refreshJson("running", R"(,"step":"sources")"))},
                                           {200, indexJson(refreshJson("failed", extra))}});
        auto done = background_.launch(keeper_->refresh());
        pumpUntil([&] { return *done; });
        // pumpUntil may have given up, so the end is checked before the results are read.
        QVERIFY(*done);
        QCOMPARE(keeper_->problem(), std::optional<QString>(problem));
        QCOMPARE(keeper_->problemKind(), kind.isEmpty() ? std::nullopt : std::optional<QString>(kind));
        QVERIFY(logged(QStringLiteral("index refresh failed: %1 (%2)").arg(problem, kind.isEmpty() ? "other" : kind)));
        QCOMPARE(events_.size(), 1);
        QCOMPARE(events_[0].name(), QStringLiteral("error_shown"));
        QCOMPARE(events_[0].properties().value("error_kind").toText(), eventKind);
        QCOMPARE(events_[0].properties().value("place").toText(), QStringLiteral("sync"));
        // Only the kind "key" counts as a refused GitHub login; every other failure leaves the
        // flag down.
        QCOMPARE(keeper_->githubRefused(), kind == "key");
    }

    void idleReplyEndsAtOnce() {
        startEngine();
        // The start is accepted but the state is already idle, so there is nothing to follow: the
        // sync is logged as started and finished, and the index is not read again.
        engineHost_->on("POST", "/index/refresh", Reply{200, startedJson(refreshJson("idle"))});
        test::runTask(keeper_->refresh());
        QCOMPARE(log_.count("index refresh started"), 1);
        // The dash stands where the commit would be, since no state with a commit has been read.
        QVERIFY(logged("index refreshed: -"));
        QVERIFY(events_.isEmpty());  // no state known: no event
        QCOMPARE(count("GET", "/index"), 0);
    }

    void engineGoneDuringFollowEndsQuietly() {
        startEngine();
        engineHost_->on("POST", "/index/refresh", Reply{200, startedJson(refreshJson("running"))});
        // Each read of the follow loop fails, as if the engine had gone away after accepting the
        // start.
        engineHost_->on("GET", "/index", Reply{500, "gone"});
        auto done = background_.launch(keeper_->refresh());
        pumpUntil([&] { return *done; });
        QVERIFY(*done);
        QVERIFY(!keeper_->step() && !keeper_->polling());
        // Neither a success nor a failure may be logged, because the outcome is not known. The
        // line for the start is the only one allowed.
        QVERIFY(!std::any_of(log_.begin(), log_.end(), [](const QString& l) { return l.startsWith("index refresh") && l != "index refresh started"; }));
        QVERIFY(events_.isEmpty());
    }

    void refreshNotStarted() {
        startEngine();
        // The start itself is refused. The step shown while waiting has to be taken back, and the
        // kind from the body is kept next to a general sentence.
        engineHost_->on("POST", "/index/refresh", Reply{503, R"({"error_kind":"busy"})"});
        test::runTask(keeper_->refresh());
        QVERIFY(!keeper_->step());
        QCOMPARE(keeper_->problem(), std::optional<QString>(QStringLiteral("동기화를 시작하지 못했어요")));
        QCOMPARE(keeper_->problemKind(), std::optional<QString>(QStringLiteral("busy")));
        QVERIFY(logged("index refresh not started: busy"));
    }

    void rebuildWaitsForTheSearchModel() {
        startEngine();
        // The first request is refused because the search model is not there yet; the second, sent
        // by the resume, is accepted and ends at once.
        engineHost_->on("POST", "/index/rebuild", std::vector<Reply>{{503, R"({"error_kind":"model"})"},
                                                                    {200, startedJson(refreshJson("idle"))}});
        test::runTask(keeper_->rebuild(QStringLiteral("acme/app"), QStringLiteral("main"), true));
        QVERIFY(!keeper_->step());
        QCOMPARE(keeper_->problem(), std::optional<QString>(QStringLiteral("검색 모델을 받고 있어요. 다 받으면 동기화해요.")));
        QCOMPARE(keeper_->problemKind(), std::optional<QString>(QStringLiteral("model")));
        QVERIFY(!keeper_->switchingTo());
        // All three arguments are kept, since the resumed request has to repeat them exactly. The
        // switch itself is no longer shown while waiting.
        QCOMPARE(keeper_->waitingForModel(),
                 std::optional<IndexKeeper::ModelWait>(IndexKeeper::ModelWait{"acme/app", "main", true}));
        test::runTask(keeper_->resumeAfterModel());
        QVERIFY(logged("index sync resumes after the model download"));
        const auto sent = engineHost_->requests("POST", "/index/rebuild");
        QCOMPARE(sent.size(), size_t(2));
        // The second body is the remembered request again, with fresh still true.
        QCOMPARE(bodyOf(sent[1]), (QJsonObject{{"repo", "acme/app"}, {"branch", "main"}, {"fresh", true}}));
        QVERIFY(!keeper_->problem());
        test::runTask(keeper_->resumeAfterModel());  // used once
        QCOMPARE(count("POST", "/index/rebuild"), 2);
    }

    void switchingToOtherRepository_data() {
        QTest::addColumn<QString>("engineRepo");
        QTest::addColumn<bool>("switching");
        // The engine reports team/app while the rebuild asks for Team/App. Repository names are
        // compared without regard to letter case, so this is no switch.
        QTest::newRow("same in other letter case") << "team/app" << false;
        QTest::newRow("another repository") << "team/other" << true;
    }
    void switchingToOtherRepository() {
        QFETCH(QString, engineRepo);
        QFETCH(bool, switching);
        startEngine();
        engineHost_->on("GET", "/index",
                        Reply{200, indexJson(refreshJson("idle"), ",\"repo\":\"" + engineRepo.toStdString() + "\"")});
        // The keeper has to know the engine's present repository first, or there would be nothing
        // to compare the new name with.
        test::runTask(keeper_->check(false));
        Reply slow{200, startedJson(refreshJson("idle"))};
        // Keeps the rebuild unanswered while switchingTo is looked at right after the launch; the
        // value is gone again once the task has ended.
        slow.delayMs = 100;
        engineHost_->on("POST", "/index/rebuild", slow);
        auto done = background_.launch(keeper_->rebuild(QStringLiteral("Team/App"), std::nullopt, false));
        QCOMPARE(keeper_->switchingTo(), switching ? std::optional<QString>("Team/App") : std::nullopt);
        QVERIFY(waitUntil([&] { return *done; }));
        QVERIFY(!keeper_->switchingTo());
    }

    void clearing() {
        startEngine();
        // The first clear is refused and the second accepted. The result of clear tells the caller
        // which it was.
        engineHost_->on("POST", "/index/clear", std::vector<Reply>{{409, ""}, {200, ""}});
        engineHost_->clearRequests();
        QVERIFY(!test::runTask(keeper_->clear()));
        QCOMPARE(count("GET", "/index"), 0);  // a refused clear does not re-read
        // An accepted clear reads the index again, and cleared comes from that read, not from the
        // clear's own empty answer.
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"), R"(,"cleared":true)")});
        QVERIFY(test::runTask(keeper_->clear()));
        QVERIFY(keeper_->cleared());
        // While a sync shows: no request.
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("running"))});
        test::runTask(keeper_->check(false));
        QVERIFY(keeper_->step());
        QVERIFY(!test::runTask(keeper_->clear()));
        // Still the two requests from before: with a step showing, clear returned false without
        // asking the engine.
        QCOMPARE(count("POST", "/index/clear"), 2);
    }

    // A read asked before a clearing that answers after it shows nothing of what went.
    void aReadFromBeforeAClearingShowsNothingOfWhatWent() {
        startEngine();
        test::ReplyGate staleRead;
        auto reads = std::make_shared<std::atomic<int>>(0);
        engineHost_->on("GET", "/index", [reads, opened = staleRead.opened](const FakeHttpServer::Request&) {
            // The first read waits at the gate with a full index from before the clearing, and
            // each later one reports the index as cleared. The two states differ in chunks and
            // build time, so it is easy to see which one was believed.
            if ((*reads)++ == 0) {
                opened.wait();
                return Reply{200, R"({"chunks":1500,"built_at":"2026-01-05T09:00:06Z","refresh":{"state":"done"}})"};
            }
            return Reply{200, indexJson(refreshJson("idle"), R"(,"cleared":true)")};
        });
        engineHost_->on("POST", "/index/clear", Reply{200, ""});
        auto checked = background_.launch(keeper_->check(false));
        QVERIFY(waitUntil([&] { return count("GET", "/index") == 1; }));
        // The clear runs to its end, its own read included, while the older read is still held, so
        // the answers reach the keeper in the reverse of the order they were asked in.
        QVERIFY(test::runTask(keeper_->clear()));
        QVERIFY(keeper_->cleared());
        staleRead.open();
        QVERIFY(waitUntil([&] { return *checked; }));
        velmo::test::drainEvents();
        QVERIFY(keeper_->cleared());
        // The late answer carried a build time and 1500 chunks. Neither may appear, or the user
        // would see an index that no longer exists.
        QVERIFY(!keeper_->builtAt());
        QCOMPARE(keeper_->info()->chunks, 0);
    }

    void automaticCheck_data() {
        // The setup word picks one condition that should stop the automatic check, and an empty
        // one picks none. The last two columns are the numbers of check and refresh requests
        // expected.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<qint64>("ageSeconds");  // -1: no build time
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("changed, fresh index") << "" << 60LL << 200 << true << 1 << 1;
        // 20 hours are 72,000 s, and the index counts as old only beyond that: exactly 72,000
        // starts nothing and 72,001 starts a sync. The virtual clock stands still in between, so
        // one second is enough to tell them apart.
        QTest::newRow("unchanged, exactly 20 hours") << "" << 72000LL << 200 << false << 1 << 0;
        QTest::newRow("unchanged, one second older") << "" << 72001LL << 200 << false << 1 << 1;
        QTest::newRow("unchanged, never built") << "" << -1LL << 200 << false << 1 << 1;
        // A failed check says nothing about changes, so the age alone decides: 60 s is fresh
        // enough, and an index never built is synced anyway.
        QTest::newRow("check fails, fresh") << "" << 60LL << 500 << false << 1 << 0;
        QTest::newRow("check fails, never built") << "" << -1LL << 500 << false << 1 << 1;
        QTest::newRow("meeting running") << "busy" << -1LL << 200 << true << 0 << 0;
        QTest::newRow("user cleared the index") << "cleared" << -1LL << 200 << true << 0 << 0;
        QTest::newRow("sync showing") << "running" << -1LL << 200 << true << 0 << 0;
        QTest::newRow("no source") << "nosource" << -1LL << 200 << true << 0 << 0;
        QTest::newRow("auto sync off") << "off" << -1LL << 200 << true << 0 << 0;
        // Only a real Boolean false turns automatic sync off. The text "no" is ignored, and the
        // check runs as if nothing were set.
        QTest::newRow("auto sync not a Boolean") << "text" << -1LL << 200 << true << 1 << 1;
    }
    void automaticCheck() {
        QFETCH(QString, setup);
        QFETCH(qint64, ageSeconds);
        QFETCH(int, checkStatus);
        QFETCH(bool, changed);
        QFETCH(int, checks);
        QFETCH(int, refreshes);
        startEngine();
        // The connected member is the only source these replies ever name, so leaving it out makes
        // the case with no source.
        std::string extra = setup == "nosource" ? "" : R"(,"connected":true)";
        if (setup == "cleared")
            extra += R"(,"cleared":true)";
        if (ageSeconds >= 0) {
            // Counted back from the virtual clock, which the keeper also uses, and written in UTC
            // with a Z so that the machine's time zone does not shift the age.
            const QDateTime built = clock_->now().addSecs(-ageSeconds).toUTC();
            extra += ",\"built_at\":\"" + built.toString("yyyy-MM-dd'T'HH:mm:ss'Z'").toStdString() + "\"";
        }
        engineHost_->on("GET", "/index",
                        Reply{200, indexJson(refreshJson(setup == "running" ? "running" : "idle"), extra)});
        engineHost_->on("POST", "/index/check",
                        Reply{checkStatus, changed ? R"({"changed":true})" : R"({"changed":false})"});
        // The sync ends with its own start, so the task finishes without a follow loop and only
        // the request is counted.
        engineHost_->on("POST", "/index/refresh", Reply{200, startedJson(refreshJson("idle"))});
        keeper_->busy = [setup] { return setup == "busy"; };
        if (setup == "off")
            defaults_->set("autoSync", false);
        if (setup == "text")
            defaults_->set("autoSync", "no");
        // True marks the check as an automatic one, which may go on to ask for changes and start a
        // sync. With false it only reads the state.
        test::runTask(keeper_->check(true));
        QCOMPARE(count("POST", "/index/check"), checks);
        QCOMPARE(count("POST", "/index/refresh"), refreshes);
    }

    void manualCheckNeverAsksForChanges() {
        startEngine();
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"), R"(,"connected":true)")});
        test::runTask(keeper_->check(false));
        QVERIFY(keeper_->info());
        QVERIFY(keeper_->connected());
        QCOMPARE(count("POST", "/index/check"), 0);
        // A state without "connected" leaves it as it was.
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"))});
        test::runTask(keeper_->check(false));
        // A missing member means that nothing was said about it and not that the connection is
        // gone, so the earlier true stays.
        QVERIFY(keeper_->connected());
    }

    void refusedTokensAskForRenewals() {
        startEngine();
        saveAllConnectors();
        // All three connectors are connected but refused, so the same text serves both halves and
        // only the refresh state changes between them.
        const std::string refused =
            R"(,"notion":{"connected":true,"refused":true},"linear":{"connected":true,"refused":true},)"
            R"("gdrive":{"connected":true,"refused":true})";
        // While a sync shows, only Google Drive is renewed.
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("running"), refused)});
        test::runTask(keeper_->check(false));
        velmo::test::drainEvents();
        QCOMPARE(renewals_, QStringList{"gdrive!"});
        renewals_.clear();
        // Google Drive renews at most once a minute.
        clock_->advance(60'000);
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"), refused)});
        test::runTask(keeper_->check(false));
        velmo::test::drainEvents();
        // The sync seen running is followed, and the follow's own read may see the refusals
        // too: each connector is renewed, in whichever order the reads came.
        QCOMPARE(QSet<QString>(renewals_.cbegin(), renewals_.cend()), (QSet<QString>{"notion!", "linear!", "gdrive!"}));
    }

    // ---- timers and the engine watch ---------------------------------------------------

    void startWithReadyEngineAndTimers() {
        startEngine();
        engineHost_->on("GET", "/index", Reply{200, indexJson(refreshJson("idle"), R"(,"connected":true)")});
        engineHost_->on("POST", "/index/check", Reply{200, R"({"changed":false})"});
        engineHost_->clearRequests();
        keeper_->start();  // the engine is already ready: the pushes go at once
        // Two reads mark the first round far enough along; the short drain then lets what is left
        // of it settle before the counts are compared.
        QVERIFY(waitUntil([&] { return count("GET", "/index") >= 2; }));
        velmo::test::drainEvents(20);
        QCOMPARE(count("POST", "/github/credentials"), 1);
        QCOMPARE(count("POST", "/index/check"), 0);
        // Drops the renewals that came with the start, so that those of the half-hour timer stand
        // out.
        renewals_.clear();
        // The two advances close in on the first check from both sides: nothing after 59 s, one
        // request at 60 s.
        clock_->advance(59'000);
        velmo::test::drainEvents(20);
        QCOMPARE(count("POST", "/index/check"), 0);
        clock_->advance(1'000);
        QVERIFY(waitUntil([&] { return count("POST", "/index/check") == 1; }));
        // The index was never built: the check starts a sync, which this engine refuses.
        // A check while a start is awaited sends no check of its own.
        QVERIFY(waitUntil([&] { return count("POST", "/index/refresh") == 1 && !keeper_->step(); }));
        QVERIFY(renewals_.isEmpty());
        // 59 s, 1 s and 1,740 s add up to the 1,800 s at which the routine renewals are due. They
        // come unforced, and the second check is due by then as well.
        clock_->advance(1'740'000);  // 1,800 s after start
        QVERIFY(waitUntil([&] { return count("POST", "/index/check") == 2; }));
        QCOMPARE(renewals_, (QStringList{"linear", "gdrive"}));
        QCOMPARE(count("POST", "/github/credentials"), 1);  // no second ready reaction
    }

    // A source connected before the launch: the engine syncs it as its connection arrives,
    // and the keeper, reading that sync at the ready engine, follows it to its end at once
    // rather than showing it running until the first check a minute later.
    void aSyncSeenAtReadyIsFollowedToItsEnd() {
        // Saved before the start, so that the connection is pushed as soon as the engine is ready.
        keeper_->linear()->setSaved(LinearConnection{"lt", "lr", 0, "Acme", "w1", {}});
        const std::string linear = R"(,"linear":{"connected":true})";
        // The engine's sync runs until the test ends it, however many reads come first.
        struct Sync {
            // Both members are used by the server's handler and by the test, so they are atomic.
            // The shared pointer keeps them alive for reads that come after the test's own use.
            std::atomic<int> reads{0};
            std::atomic<bool> ended{false};
        };
        auto sync = std::make_shared<Sync>();
        engineHost_->on("GET", "/index", FakeHttpServer::Handler([sync, linear](const FakeHttpServer::Request&) {
            // The first read still finds the engine idle. From the second on the sync is running,
            // until the test sets ended.
            if (sync->reads++ == 0)
                return Reply{200, indexJson(refreshJson("idle"), linear)};
            if (!sync->ended)
                return Reply{200, indexJson(refreshJson("running", R"(,"step":"linear")"), linear)};
            return Reply{200, indexJson(refreshJson("done"), R"(,"linear":{"connected":true,"issues":12})")};
        }));
        keeper_->start();
        startEngine();
        QVERIFY(waitUntil([&] { return keeper_->step().has_value(); }));
        // Taken before the clock is moved, so that the time the follow loop needed can be measured
        // below.
        const QDateTime began = clock_->now();
        sync->ended = true;
        // Turns of the follow loop, all short of the first check a minute after the start.
        for (int turn = 0; turn < 15 && keeper_->step(); ++turn) {
            clock_->advance(3'000);
            waitUntil([&] { return !keeper_->step(); }, 5000);
        }
        QVERIFY2(!keeper_->step(), "the sync the engine ended still shows as running");
        QVERIFY(began.msecsTo(clock_->now()) < 60'000);
        // The figure comes only with the reply for the ended sync, so the state kept is the last
        // one and not merely a cleared step.
        QCOMPARE(keeper_->info()->linear->issues, std::optional<qint64>(12));
        // Another read may have seen the end first: the follow loop says so at its next turn.
        for (int turn = 0; turn < 3 && !logged("index refreshed: -"); ++turn) {
            clock_->advance(3'000);
            waitUntil([&] { return logged("index refreshed: -"); }, 5000);
        }
        QVERIFY(logged("index refreshed: -"));
        // Followed, never started: a read answered late may follow once more, to the same end.
        QVERIFY(log_.count("index refresh started") >= 1);
        // The engine began this sync by itself; the keeper may follow it but must not ask for
        // another.
        QCOMPARE(count("POST", "/index/refresh"), 0);
    }

    void engineRestartClearsAndPushesAgain() {
        keeper_->start();
        startEngine();
        // The first engine's ready reaction: credentials, their re-read and a check.
        QVERIFY(waitUntil([&] { return count("GET", "/index") >= 2; }));
        velmo::test::drainEvents(20);
        engineHost_->on("GET", "/index",
                        Reply{200, R"({"chunks":5,"built_at":"2026-01-01","connected":true,"refresh":{"state":"failed"}})"});
        // Gives the keeper a problem, a build time and a connection, so that there is something to
        // lose or keep when the engine goes.
        test::runTask(keeper_->check(false));
        QVERIFY(keeper_->problem() && keeper_->builtAt() && keeper_->connected());
        engineHost_->clearRequests();
        // What the keeper holds the moment the engine is gone: on a busy machine the new
        // engine may be ready again before the test looks.
        struct Seen {
            bool info, step, problem, builtAt;
        };
        std::optional<Seen> gone;
        const QMetaObject::Connection watch = connect(keeper_.get(), &IndexKeeper::connectedChanged, this, [&] {
            // Only the first loss of the connection is recorded. The new engine may connect at
            // once, and later signals would overwrite the picture with its state.
            if (!keeper_->connected() && !gone)
                gone = Seen{keeper_->info().has_value(), keeper_->step().has_value(), keeper_->problem().has_value(),
                            keeper_->builtAt().has_value()};
        });
        engine_->restart();
        // Waits for the recorded moment and not for a state of the keeper, which may already have
        // changed again.
        QVERIFY(waitUntil([&] { return gone.has_value(); }));
        disconnect(watch);
        QVERIFY(!gone->info && !gone->step);
        // What the old engine said of itself goes with it, while the last problem and the build
        // time stay visible through the restart.
        QVERIFY(gone->problem && gone->builtAt);
        QVERIFY(waitUntil([&] { return count("POST", "/github/credentials") == 1; }));
        std::vector<std::string> posts;
        // rfind with position 0 is a test for the prefix. The reads are left out, because only the
        // order of the pushes matters here.
        for (const auto& p : paths())
            if (p.rfind("POST", 0) == 0)
                posts.push_back(p);
        // The requests were cleared before the restart, so this is the new engine's first push:
        // its AI keys come first, as at a first start.
        QCOMPARE(posts.front(), std::string("POST /ai/credentials"));
    }

    // ---- pure parts ------------------------------------------------------------------

    void buildTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // A day alone means midnight in the machine's own time zone, not in UTC.
        QTest::newRow("day") << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
        // The offset is written without a colon and is taken off: 09:30 less nine hours is 00:30
        // UTC.
        QTest::newRow("offset") << "2024-05-01T09:30:00+0900" << QDateTime(QDate(2024, 5, 1), QTime(0, 30), Qt::UTC);
        QTest::newRow("zulu") << "2024-05-01T09:30:00Z" << QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        QTest::newRow("no offset is local") << "2024-05-01T09:30:00" << QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime);
        QTest::newRow("neither form") << "May 1st" << QDateTime();
        QTest::newRow("bad day") << "2024-13-01" << QDateTime();
        // Fractions of a second are not accepted, so such a time reads as no build time at all,
        // although IndexState itself decodes the text without complaint.
        QTest::newRow("fractions") << "2024-05-01T09:30:00.5Z" << QDateTime();
    }
    void buildTime() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto got = IndexKeeper::date(text);
        // An invalid QDateTime in a row stands for "no result", since the column cannot hold an
        // empty optional. Such a row ends here, before got is read.
        if (!expected.isValid()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        // Compares the moments in time, so a result given in local time can equal an expected one
        // written in UTC.
        QCOMPARE(got->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QVERIFY(!IndexKeeper::date(std::nullopt));
    }
};

VELMO_TEST_CLASS(IndexKeeperTest)
#include "IndexKeeperTest.moc"
