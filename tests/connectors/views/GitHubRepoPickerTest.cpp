// The repository picker's model over scripted engine replies (a loopback stand-in for the
// engine behind the app's own EngineProcess): loading and its failures, the search, the
// indexed repository, the branch menu with late and stale replies, the reasons, the
// confirmation and the one reload armed by "조직 권한 열기".
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <future>

#include "account/MemoryTokenStore.h"
#include "analytics/Analytics.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "connectors/views/AppActivation.h"
#include "connectors/views/RepoPickerModel.h"
#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "PageHarness.h"
#include "support/FakeHttpServer.h"
#include "support/ReplyGate.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::waitUntil;
using Reply = FakeHttpServer::Reply;
using velmo::test::PageHarness;

namespace {

// The three entries differ on purpose: the first has a plain pushed_at, the second one with
// fractional seconds, the third none at all, and the second's default branch is trunk, not main.
// Row, search and branch tests rely on these differences, so changing an entry changes several
// expectations.
const std::string reposJson = R"({"repos":[
  {"full_name":"acme/api","private":true,"default_branch":"main","pushed_at":"2026-03-05T10:00:00Z"},
  {"full_name":"acme/web","private":false,"default_branch":"trunk","pushed_at":"2026-03-05T10:00:00.123Z"},
  {"full_name":"minsu/API-tools","private":false,"default_branch":"main"}],
  "needs_approval":[],"needs_sso":["bigcorp"]})";

// Builds the index reply by plain concatenation with no JSON escaping, so repo and branch must not
// contain quotes or backslashes.
std::string indexJson(const std::string& repo, const std::string& branch, int chunks = 10) {
    return R"({"chunks":)" + std::to_string(chunks) + R"(,"refresh":{"state":"idle"},"repo":")" + repo +
           R"(","branch":")" + branch + R"(","connected":true,"built_at":"2026-01-05"})";
}

using Gate = velmo::test::ReplyGate;

// Keeps the order of the input, so comparing the result checks the order of the list as well as
// its content.
QStringList names(const QList<GitHubRepo>& repos) {
    QStringList out;
    for (const GitHubRepo& r : repos)
        out << r.fullName;
    return out;
}

}  // namespace

// Runs the real model, keeper and engine process against a loopback HTTP server. The temporary
// directory lives for the whole class, while init() builds the server, clock, defaults, engine and
// keeper afresh for each test and cleanup() takes them down. A test usually replaces some of
// init()'s scripted replies, starts the engine, builds a model and reads its state, the requests
// the server received or the recorded events.
class GitHubRepoPickerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Stands in for the engine's HTTP side. It has to outlive engine_ and keeper_, whose requests
    // end here, so cleanup() resets it last.
    std::unique_ptr<FakeHttpServer> engineHost_;
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<EngineProcess> engine_;
    std::unique_ptr<IndexKeeper> keeper_;
    // Filled by the Analytics sink that init() installs; it holds the events of the current test
    // and is cleared before the next.
    QList<AnalyticsEvent> events_;

    // Kept out of init() so that a test can change a reply, such as the index, before the engine
    // comes up, or leave the engine stopped altogether.
    void startEngine() {
        engine_->start();
        QVERIFY(waitUntil([&] { return engine_->client().has_value(); }));
        // The client appears before the keeper has read the index. Waiting for both means that a
        // model built afterwards already knows the indexed repository and branch, which check
        // marks and the preselected branch depend on.
        QVERIFY(waitUntil([&] { return keeper_->info().has_value(); }));
    }
    // Keeper and engine are set before start(), which needs them to load. With start = false the
    // caller can set more first, or hand the model to a page: the page tests never call start()
    // themselves and still see the list load.
    std::unique_ptr<RepoPickerModel> model(bool start = true) {
        auto m = std::make_unique<RepoPickerModel>();
        m->setKeeper(keeper_.get());
        m->setEngine(engine_.get());
        if (start)
            m->start();
        return m;
    }
    // Returns once loading has ended, in success or failure. The result of the wait is dropped, so
    // a test that needs the list must notice a failed load through its own checks.
    std::unique_ptr<RepoPickerModel> loaded() {
        auto m = model();
        waitUntil([&] { return m->loadState() != RepoPickerModel::Load::loading; });
        return m;
    }
    // Counts the requests received so far by the current test's server, so a check for zero means
    // something only after the events have had time to run.
    size_t count(const std::string& method, const std::string& path) const {
        return engineHost_->requests(method, path).size();
    }

private slots:
    // Sets up what all tests share: the engine executable, the token stores and the environment.
    // The variables have to be in place before Endpoints::reload() and before the first engine
    // starts.
    void initTestCase() {
        const QString script = dir_.filePath("fake-engine");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script prints one JSON line with the port of the test's server, then becomes cat,
        // which stays alive until its standard input closes. The port is read from the environment
        // at each launch, so one script serves every test.
        f.write("#!/bin/sh\nprintf '{\"port\":%s}\\n' \"$VELMO_FAKE_ENGINE_PORT\"\nexec cat >/dev/null\n");
        f.close();
        // Without the execute permission the script could not be launched as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMO_ENGINE_BIN", script.toLocal8Bit());
        qputenv("VELMO_ROOT", dir_.filePath("root").toLocal8Bit());
        // In-memory stores go in before any test runs, so the credentials handled here do not come
        // from stores left by an earlier run.
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());
        // A loopback address keeps relay requests on this machine.
        qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9");
        // GitHub's application page needs the registered client id.
        QFile info(dir_.filePath("info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i","endpoints":{"github":"https:\/\/github.com"}})");
        info.close();
        qputenv("VELMO_BUNDLE_INFO", info.fileName().toUtf8());
        // A value inherited from the shell is cleared, because grantArmsOneReload() expects the
        // page address to be built on the github.com endpoint given in the info file.
        qunsetenv("VELMO_GITHUB_URL");
        // Reads the endpoints again now that the variables are set; ghRoadNotesNameTheGitHubCli()
        // repeats this after each change of its own.
        Endpoints::reload();
    }

    // Scripts a healthy engine: credentials accepted, an index present, three repositories and a
    // branch list. Tests override single routes by registering the same method and path again.
    void init() {
        engineHost_ = std::make_unique<FakeHttpServer>();
        // The child process takes the port from its environment, so this must come after the
        // server exists and before engine_->start().
        qputenv("VELMO_FAKE_ENGINE_PORT", QByteArray::number(engineHost_->port()));
        for (const char* path : {"/github/credentials", "/notion/credentials", "/linear/credentials", "/gdrive/credentials"})
            engineHost_->on("POST", path, Reply{200, R"({"connected":true})"});
        engineHost_->on("POST", "/ai/credentials", Reply{200, R"({"openrouter":false,"brivana":false})"});
        // The index spells the repository Acme/API while the list says acme/api, so the tests also
        // check that the two are matched without regard to case. Its branch is dev, not the
        // default main, which lets them tell the indexed branch from the default one.
        engineHost_->on("GET", "/index", Reply{200, indexJson("Acme/API", "dev")});
        engineHost_->on("GET", "/github/repos", Reply{200, reposJson});
        engineHost_->on("GET", "/github/branches", Reply{200, R"({"branches":["main","feature","dev"],"default":"main"})"});
        // The reply already reports a running refresh, which is where the keeper gets the step
        // that confirmingAnotherChoiceRebuilds() waits for.
        engineHost_->on("POST", "/index/rebuild", Reply{200, R"({"started":true,"refresh":{"state":"running","step":"repo"}})"});
        clock_ = std::make_unique<VirtualClock>();
        // The directory is shared by all tests, so the file of the test before must go before
        // UserDefaults opens it.
        QFile::remove(dir_.filePath("defaults.json"));
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.json"));
        engine_ = std::make_unique<EngineProcess>(clock_.get());
        keeper_ = std::make_unique<IndexKeeper>(engine_.get(), IndexKeeperServices{clock_.get(), defaults_.get()});
        // The keeper starts while the engine is still stopped; it gets its info later, once
        // startEngine() has brought up a client.
        keeper_->start();
        events_.clear();
        // The sink captures this fixture and writes to events_, so cleanup() has to remove it
        // again.
        Analytics::sink = [this](const AnalyticsEvent& e) { events_.append(e); };
    }

    // The order matters: the keeper holds raw pointers to the engine, the clock and the defaults,
    // so it goes first, and the engine is stopped before it is destroyed. The server goes last,
    // after pending events have run.
    void cleanup() {
        Analytics::sink = nullptr;
        keeper_.reset();
        engine_->stop();
        engine_.reset();
        velmo::test::drainEvents();
        // Every test gets a new server, so connections kept open to this one are dropped before it
        // goes and cannot be reused by the next test.
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        engineHost_.reset();
    }

    // ---- loading --------------------------------------------------------------------

    void noEngineFails() {
        // init() creates the engine without starting it, so start() finds no client. The state is
        // read with no wait in between, which also checks that the failure comes at once and not
        // after a time limit.
        auto m = model();
        QCOMPARE(m->loadState(), RepoPickerModel::Load::failed);
        QCOMPARE(m->failMessage(), QStringLiteral("동기화하지 못했어요. 잠시 뒤에 다시 해 주세요."));
        QVERIFY(!m->failedForLogin());
    }

    void loadsInTheEnginesOrder() {
        startEngine();
        Gate gate;
        // Holding the reply makes the loading state observable; with the immediate reply from
        // init() the check below would depend on timing.
        engineHost_->on("GET", "/github/repos", gate.hold(Reply{200, reposJson}));
        auto m = model();
        QCOMPARE(m->loadState(), RepoPickerModel::Load::loading);
        gate.open();
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
        QCOMPARE(names(m->shown()), (QStringList{"acme/api", "acme/web", "minsu/API-tools"}));
        QCOMPARE(m->needsSso(), QStringList{"bigcorp"});
        const QVariantList rows = m->rows();
        // The lock, the date (only without fractional seconds) and the case-blind check mark.
        QCOMPARE(rows[0].toMap().value("isPrivate").toBool(), true);
        // The expected text comes from SettingsText::pushed() itself, so this checks that the date
        // is passed through, not its wording. The second row's 10:00:00.123Z and the third row's
        // missing date both give an empty text.
        QCOMPARE(rows[0].toMap().value("pushed").toString(), SettingsText::pushed(QStringLiteral("2026-03-05T10:00:00Z")).value());
        QCOMPARE(rows[1].toMap().value("pushed").toString(), QString());
        QCOMPARE(rows[2].toMap().value("pushed").toString(), QString());
        // True although the index says Acme/API.
        QCOMPARE(rows[0].toMap().value("indexed").toBool(), true);
        QCOMPARE(rows[1].toMap().value("indexed").toBool(), false);
        // rfind with position 0 is a test for a prefix: the header has to begin with "Bearer ".
        // The token after it is not compared.
        QCOMPARE(engineHost_->requests("GET", "/github/repos")[0].header("Authorization").rfind("Bearer ", 0), size_t(0));
    }

    // The message follows error_kind, not the HTTP status: 502 appears with several messages.
    // canReconnect never changes the message; it decides whether a login failure offers
    // reconnecting, as the first two rows show.
    void loadFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canReconnect");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("offersReconnect");
        QTest::newRow("key with reconnect") << 409 << R"({"error_kind":"key"})" << true << "GitHub 연결을 다시 해 주세요." << true << true;
        QTest::newRow("key without reconnect") << 409 << R"({"error_kind":"key"})" << false << "GitHub 연결을 다시 해 주세요." << true << false;
        QTest::newRow("network") << 502 << R"({"error_kind":"network"})" << true << "인터넷 연결을 확인해 주세요." << false << false;
        QTest::newRow("busy") << 502 << R"({"error_kind":"busy"})" << true << "GitHub가 잠시 바빠요. 조금 뒤에 다시 해 주세요." << false << false;
        QTest::newRow("other kind") << 502 << R"({"error_kind":"engine"})" << true << "동기화하지 못했어요. 잠시 뒤에 다시 해 주세요." << false << false;
        // GitHub's address answered with a page in its place: named with its host, not as a
        // failure to try again later.
        QTest::newRow("a sign-in page") << 502
                                        << R"({"error_kind":"web_page","error_host":"api.github.com","error_detail":"a web page"})"
                                        << true
                                        << "GitHub(api.github.com) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요"
                                        << false << false;
        // A proxy on the way, or a certificate, stopped the list: named for who failed.
        QTest::newRow("a proxy refusing the tunnel")
            << 502 << R"({"error_kind":"proxy_denied","error_host":"http://proxy.corp:3128","error_detail":"403"})"
            << true << "프록시 http://proxy.corp:3128이 연결을 거절했어요 (403)" << false << false;
        // The detail is translated here: "certificate has expired" becomes a Korean phrase in the
        // brackets, whereas the proxy's "403" above is shown as it came.
        QTest::newRow("GitHub's certificate")
            << 502 << R"({"error_kind":"certificate","error_host":"api.github.com","error_detail":"certificate has expired"})"
            << true << "api.github.com의 인증서를 믿을 수 없어요 (기한이 지난 인증서)" << false << false;
        // An empty error body and, in the next row, a successful status whose repos is not a list
        // both end in the same general message as an unknown kind.
        QTest::newRow("no body") << 500 << "" << true << "동기화하지 못했어요. 잠시 뒤에 다시 해 주세요." << false << false;
        QTest::newRow("undecodable") << 200 << R"({"repos":"no"})" << true << "동기화하지 못했어요. 잠시 뒤에 다시 해 주세요." << false << false;
    }
    // Runs each failure and then recovers from it with the same model, so a failed load must leave
    // nothing behind that blocks the next one.
    void loadFailures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, canReconnect);
        QFETCH(QString, message);
        QFETCH(bool, login);
        QFETCH(bool, offersReconnect);
        startEngine();
        engineHost_->on("GET", "/github/repos", Reply{status, body.toStdString()});
        auto m = model(false);
        // Set before start(), so it is already known when the failure arrives.
        m->setCanReconnect(canReconnect);
        m->start();
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::failed; }));
        QCOMPARE(m->failMessage(), message);
        QCOMPARE(m->failedForLogin(), login);
        QCOMPARE(m->offersReconnect(), offersReconnect);
        // "다시 불러오기" goes through loading again.
        Gate gate;
        engineHost_->on("GET", "/github/repos", gate.hold(Reply{200, reposJson}));
        m->reloadList();
        // Read directly after the call: reloadList() has to leave the failed state at once, before
        // any reply.
        QCOMPARE(m->loadState(), RepoPickerModel::Load::loading);
        gate.open();
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
    }

    // An empty list with an organisation waiting for approval still counts as loaded, and
    // noRepos() is true alongside the named organisation. The approval page exists because the
    // shared info file carries a client id.
    void approvalOnly() {
        startEngine();
        engineHost_->on("GET", "/github/repos", Reply{200, R"({"repos":[],"needs_approval":["acme"],"needs_sso":[]})"});
        auto m = loaded();
        QVERIFY(m->noRepos());
        QCOMPARE(m->needsApproval(), QStringList{"acme"});
        QVERIFY(m->rows().isEmpty());
        QVERIFY(m->hasApprovalPage());
    }

    // ---- searching --------------------------------------------------------------------

    void search_data() {
        // Matching ignores case in both directions: the query API finds acme/api as well as
        // minsu/API-tools. A query of nothing but spaces is the same as no query.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "" << QStringList{"acme/api", "acme/web", "minsu/API-tools"};
        QTest::newRow("only spaces") << "   " << QStringList{"acme/api", "acme/web", "minsu/API-tools"};
        QTest::newRow("capitals") << "API" << QStringList{"acme/api", "minsu/API-tools"};
        // The tab, the ideographic space, the no-break space and the ordinary space are trimmed
        // from the ends, leaving "api". In the next row the line break is kept as part of the
        // query, so "api\n" matches no name.
        QTest::newRow("tabs and wide spaces") << QString("\t\u3000api\u00a0 ") << QStringList{"acme/api", "minsu/API-tools"};
        QTest::newRow("a line break stays") << "api\n" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    // The shown list is read right after setQuery(), so filtering happens within the call, on the
    // list already loaded and without a new request.
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        startEngine();
        auto m = loaded();
        m->setQuery(query);
        QCOMPARE(names(m->shown()), shown);
    }

    // ---- picking ----------------------------------------------------------------------

    void pickingTheIndexedRepository_data() {
        // The default branch is moved to the front and the indexed branch stays chosen if the
        // reply lists it. In the second row ["feature","main"] becomes main, feature, and since
        // dev is missing the choice falls back to main.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QString>("branch");
        QTest::newRow("indexed branch listed") << R"({"branches":["main","feature","dev"],"default":"main"})"
                                               << QStringList{"main", "feature", "dev"} << "dev";
        QTest::newRow("indexed branch gone") << R"({"branches":["feature","main"],"default":"main"})"
                                             << QStringList{"main", "feature"} << "main";
        // An empty reply stands for an HTTP 500 in the test below. The provisional menu of main
        // and dev then stays as it was.
        QTest::newRow("branch list fails") << "" << QStringList{"main", "dev"} << "dev";
    }
    void pickingTheIndexedRepository() {
        QFETCH(QString, reply);
        QFETCH(QStringList, branches);
        QFETCH(QString, branch);
        startEngine();
        // The branch list is held back until the menu before it has been read.
        Gate gate;
        engineHost_->on("GET", "/github/branches",
                        gate.hold(reply.isEmpty() ? Reply{500, ""} : Reply{200, reply.toStdString()}));
        auto m = loaded();
        m->pick(QStringLiteral("acme/api"));
        // Before the engine answers: the default branch first, the indexed one chosen.
        QCOMPARE(m->branches(), (QStringList{"main", "dev"}));
        QCOMPARE(m->branch(), QStringLiteral("dev"));
        // Waiting for the request shows that the menu read above was built before any answer, and
        // that the pick asked for the branches once.
        QVERIFY(waitUntil([&] { return count("GET", "/github/branches") == 1; }));
        gate.open();
        QVERIFY(waitUntil([&] { return m->branches() == branches; }));
        // A failed list changes nothing to wait for: its answer has time to come.
        QTest::qWait(50);
        QCOMPARE(m->branches(), branches);
        QCOMPARE(m->branch(), branch);
        // The request uses the name from the list, not the index's spelling Acme/API.
        QCOMPARE(engineHost_->requests("GET", "/github/branches")[0].query.at("repo"), std::string("acme/api"));
        QCOMPARE(m->branchItems().first().toMap().value("label").toString(), QStringLiteral("main (기본)"));
    }

    // The two picks get their answers in reverse order. The first answer must not touch the menu
    // of the second pick, so a reply counts only while its repository is still the chosen one.
    void staleBranchReplyIsDropped() {
        startEngine();
        engineHost_->on("GET", "/github/branches", [](const FakeHttpServer::Request& r) {
            // The 400 delays this reply in milliseconds, long enough for the second pick to be
            // made and answered first. The wait of 600 further down must stay longer than this
            // delay, or the checks after it would run before the late reply and prove nothing.
            if (r.query.at("repo") == "acme/web")
                return Reply{200, R"({"branches":["old"],"default":"old"})", "application/json", {}, 400};
            return Reply{200, R"({"branches":["main","next"],"default":"main"})"};
        });
        auto m = loaded();
        m->pick(QStringLiteral("acme/web"));
        // Before any reply the branch comes from the list entry's default_branch, here trunk.
        QCOMPARE(m->branch(), QStringLiteral("trunk"));
        m->pick(QStringLiteral("minsu/API-tools"));
        QVERIFY(waitUntil([&] { return m->branches() == QStringList{"main", "next"}; }));
        QTest::qWait(600);  // the first pick's late reply has come and gone
        QCOMPARE(m->chosen()->fullName, QStringLiteral("minsu/API-tools"));
        QCOMPARE(m->branches(), (QStringList{"main", "next"}));
        QCOMPARE(m->branch(), QStringLiteral("main"));
    }

    void branchMenuChoice() {
        startEngine();
        Gate gate;  // the menu before the engine's list is the one chosen from
        // The held reply lists main alone, so letting it through would take trunk out of the menu
        // under test.
        engineHost_->on("GET", "/github/branches", gate.hold(Reply{200, R"({"branches":["main"],"default":"main"})"}));
        auto m = loaded();
        m->pick(QStringLiteral("acme/web"));
        m->chooseBranch(QStringLiteral("trunk"));
        // A name that is not in the menu is ignored and the earlier choice stays.
        m->chooseBranch(QStringLiteral("not-listed"));
        QCOMPARE(m->branch(), QStringLiteral("trunk"));
        QCOMPARE(m->branchLabel(), QStringLiteral("trunk (기본)"));
    }

    // ---- reasons and confirming -------------------------------------------------------

    void reasons_data() {
        // Several conditions can hold at once and the rows fix which one is named: a sync goes
        // before a meeting, a meeting before a missing source, and a missing source before a
        // missing engine. The meeting row, for example, lacks both source and engine and still
        // names the meeting.
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("anySource");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing") << false << false << true << true << "";
        QTest::newRow("sync and meeting") << true << true << true << true << "동기화가 끝난 뒤에 할 수 있어요.";
        QTest::newRow("meeting") << false << true << false << false << "회의가 끝난 뒤에 할 수 있어요.";
        QTest::newRow("no source") << false << false << false << false << "GitHub나 노션을 연결하면 할 수 있어요.";
        QTest::newRow("no engine") << false << false << true << false << "동기화하지 못했어요. 잠시 뒤에 다시 해 주세요.";
    }
    void reasons() {
        QFETCH(bool, syncing);
        QFETCH(bool, meeting);
        QFETCH(bool, anySource);
        QFETCH(bool, engine);
        QFETCH(QString, reason);
        // No reason comes back as an empty optional, which value_or turns into the empty text of
        // the first row.
        QCOMPARE(RepoPickerModel::reason(syncing, meeting, anySource, engine).value_or(QString()), reason);
    }

    // Picking acme/api preselects dev, which is the pair already indexed as Acme/API and dev.
    // Confirming it goes back like any other confirmation but starts no rebuild and records no
    // event.
    void confirmingTheIndexedPairSendsNothing() {
        startEngine();
        auto m = loaded();
        QSignalSpy back(m.get(), &RepoPickerModel::back);
        m->pick(QStringLiteral("acme/api"));
        QVERIFY(m->canSync());
        m->sync();
        QCOMPARE(back.count(), 1);
        // Gives a request or event that might be queued the time to show up, so that the two
        // checks for nothing are meaningful.
        velmo::test::drainEvents(20);
        QVERIFY(events_.isEmpty());
        QCOMPARE(count("POST", "/index/rebuild"), size_t(0));
    }

    void confirmingAnotherChoiceRebuilds() {
        startEngine();
        auto m = loaded();
        QSignalSpy back(m.get(), &RepoPickerModel::back);
        m->pick(QStringLiteral("acme/api"));
        // The repository stays the same and only the branch moves from dev to main; that alone
        // makes it another choice and needs a rebuild.
        m->chooseBranch(QStringLiteral("main"));
        m->sync();
        QCOMPARE(back.count(), 1);
        // Checked before waiting for the request, so the event is recorded within sync(). In
        // firstSyncWhenNothingIsIndexed() the empty index and the other repository turn both
        // arguments around.
        QCOMPARE(events_, QList<AnalyticsEvent>{AnalyticsEvent::syncStarted(false, true)});
        QVERIFY(waitUntil([&] { return count("POST", "/index/rebuild") == 1; }));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                             engineHost_->requests("POST", "/index/rebuild")[0].body))
                                     .object();
        // The whole object is compared, so an extra field in the request fails the test as much as
        // a missing one.
        QCOMPARE(body, (QJsonObject{{"fresh", false}, {"repo", "acme/api"}, {"branch", "main"}}));
        // A sync runs now: the button is off with its reason.
        QVERIFY(waitUntil([&] { return keeper_->step().has_value(); }));
        // The reason comes from the keeper's step, which the rebuild reply sets; the model is not
        // told separately.
        QCOMPARE(m->reasonText(), QStringLiteral("동기화가 끝난 뒤에 할 수 있어요."));
        QVERIFY(!m->canSync());
    }

    void firstSyncWhenNothingIsIndexed() {
        // Registered before the engine starts, because the keeper reads the index as the engine
        // comes up. Zero chunks and no repository mean that there is nothing to compare the choice
        // with.
        engineHost_->on("GET", "/index", Reply{200, R"({"chunks":0,"refresh":{"state":"idle"},"connected":true})"});
        startEngine();
        auto m = loaded();
        m->pick(QStringLiteral("acme/web"));
        m->sync();
        QCOMPARE(events_, QList<AnalyticsEvent>{AnalyticsEvent::syncStarted(true, false)});
    }

    // Without a running engine nothing is confirmed: no going back, no event.
    void noEngineNoConfirmation() {
        startEngine();
        auto m = loaded();
        QSignalSpy back(m.get(), &RepoPickerModel::back);
        // acme/web differs from the indexed repository, so with an engine this choice would start
        // a rebuild; what holds it back is the missing engine alone.
        m->pick(QStringLiteral("acme/web"));
        m->setEngine(nullptr);  // as while the engine is not ready
        QCOMPARE(m->reasonText(), QStringLiteral("동기화하지 못했어요. 잠시 뒤에 다시 해 주세요."));
        m->sync();
        QCOMPARE(back.count(), 0);
        QVERIFY(events_.isEmpty());
    }

    // ---- GitHub's application page ----------------------------------------------------

    void grantArmsOneReload() {
        // Records the addresses instead of opening a browser, for as long as this object lives.
        ScopedRecordingUrlOpener opener;
        startEngine();
        auto m = loaded();
        // fire() plays the app coming to the front. reload() is a counter, so it shows how many
        // reloads were started and not whether one is running.
        AppActivation::instance().fire();  // not armed
        QCOMPARE(m->reload(), 0);
        // Opens the same page as openGrant() does, which is why the list of opened addresses below
        // holds it twice, but returning to the app afterwards does not reload.
        m->requestApproval();  // arms nothing
        AppActivation::instance().fire();
        QCOMPARE(m->reload(), 0);
        m->openGrant();
        QVERIFY(m->awaitingGrant());
        // The last part of the path is the client id from the info file written in initTestCase().
        const QUrl page("https://github.com/settings/connections/applications/Iv1a2b3c4d5e6f7g8h9i");
        QCOMPARE(opener->opened, (QList<QUrl>{page, page}));
        AppActivation::instance().fire();
        QCOMPARE(m->reload(), 1);
        QVERIFY(!m->awaitingGrant());
        // The first return used up the arming, so a second one changes nothing until openGrant()
        // is called again.
        AppActivation::instance().fire();
        QCOMPARE(m->reload(), 1);
        // One request is from loaded() and one from the armed reload.
        QVERIFY(waitUntil([&] { return count("GET", "/github/repos") == 2; }));
    }

    // A reload keeps the query and the pick.
    void reloadKeepsTheChoice() {
        startEngine();
        auto m = loaded();
        m->setQuery(QStringLiteral("acme"));
        m->pick(QStringLiteral("acme/web"));
        m->reloadList();
        // reloadList() leaves the loaded state at once, as loadFailures() checks, so this waits
        // for the second load and does not pass on the first.
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
        QCOMPARE(m->query(), QStringLiteral("acme"));
        QCOMPARE(m->chosen()->fullName, QStringLiteral("acme/web"));
    }

    // ---- the page ---------------------------------------------------------------------

    void pageShowsTheListAndTheChoice() {
        startEngine();
        // The list is held back until the loading line has been read.
        Gate gate;
        // Has to be registered before the page is created, since the page itself starts the
        // loading.
        engineHost_->on("GET", "/github/repos", gate.hold(Reply{200, R"({"repos":[
            {"full_name":"acme/api","private":true,"default_branch":"main","pushed_at":"2026-03-05T10:00:00Z"},
            {"full_name":"acme/web","private":false,"default_branch":"trunk"}],
            "needs_approval":["bigcorp"],"needs_sso":[]})"}));
        auto m = model(false);
        PageHarness page(QStringLiteral("RepoPickerPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
        // form.
        QSignalSpy back(page.root(), SIGNAL(back()));
        // The complete list of texts is compared, so nothing else, such as a search hint or a
        // button, may show while loading.
        QCOMPARE(page.texts(), (QStringList{"‹ 연결", "어느 저장소에서 찾을까요?",
                                           "내 GitHub 계정으로 볼 수 있는 저장소예요. 고른 저장소의 코드, 문서, 이슈와 PR을 이 컴퓨터에 받아서 찾아요.",
                                           "저장소를 불러오는 중이에요"}));
        gate.open();
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
        QTest::qWait(50);
        const QStringList texts = page.texts();
        QVERIFY2(texts.contains("bigcorp 저장소는 관리자 승인이 필요해요"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("승인 요청하기"));
        QVERIFY(texts.contains("조직 저장소가 안 보이나요?"));
        QVERIFY(texts.contains("조직 권한 열기"));
        QVERIFY(texts.contains("acme/api"));
        QVERIFY(texts.contains(SettingsText::pushed(QStringLiteral("2026-03-05T10:00:00Z")).value()));
        // The confirm button stays away until a repository is picked.
        QVERIFY(!texts.contains("이 저장소로 동기화"));
        const QList<QQuickItem*> rows = page.all("repoRow");
        QCOMPARE(rows.size(), 2);
        QVERIFY(PageHarness::visibleUpwards(rows[0]->findChild<QQuickItem*>("lock")));
        QVERIFY(!PageHarness::visibleUpwards(rows[1]->findChild<QQuickItem*>("lock")));
        // The check mark is hidden through its opacity, unlike the lock, which is hidden through
        // visibility; each needs its own kind of check. The first row is marked because it matches
        // the indexed Acme/API.
        QCOMPARE(rows[0]->findChild<QQuickItem*>("check")->opacity(), 1.0);
        QCOMPARE(rows[1]->findChild<QQuickItem*>("check")->opacity(), 0.0);

        // A click picks; the branch menu and the button show.
        engineHost_->on("GET", "/github/branches", Reply{200, R"({"branches":["trunk","feature"],"default":"trunk"})"});
        page.click(rows[1]);
        QCOMPARE(m->chosen()->fullName, QStringLiteral("acme/web"));
        QVERIFY(waitUntil([&] { return PageHarness::visibleUpwards(page.find("syncButton")); }));
        QCOMPARE(PageHarness::textOf(page.find("syncButton")), QStringLiteral("이 저장소로 동기화"));
        QVERIFY(page.texts().contains("브랜치"));
        // The branch menu follows the pick, and then its branch list.
        QVERIFY(waitUntil([&] { return m->branches() == QStringList{"trunk", "feature"}; }));
        // Retried because the button's text follows the model's branch list a little later.
        QTRY_COMPARE(page.find("branchButton")->property("contentItem").value<QQuickItem*>()->property("label").toString(),
                     QStringLiteral("trunk (기본)"));
        QVERIFY(page.find("syncButton")->isEnabled());
        // acme/web on trunk is not the indexed pair, so this click starts a sync, and the page
        // passes the model's back on as its own signal.
        page.click(page.find("syncButton"));
        QCOMPARE(back.count(), 1);

        // The search field filters.
        m->setQuery(QStringLiteral("API"));
        QTest::qWait(20);
        QCOMPARE(page.all("repoRow").size(), 1);
    }

    // Without a registered GitHub app the list comes through the terminal's gh login, whose
    // token is the GitHub CLI's: an organisation approves that app, not Velmo, and the
    // notes say so; with no source at all only what this build can connect is named.
    void ghRoadNotesNameTheGitHubCli() {
        // Written to a separate file without a client id, so the shared info file stays valid for
        // the other tests.
        QFile info(dir_.filePath("info-gh.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(R"({"endpoints":{"github":"https:\/\/github.com"}})");
        info.close();
        const QByteArray registered = qgetenv("VELMO_BUNDLE_INFO");
        qputenv("VELMO_BUNDLE_INFO", info.fileName().toUtf8());
        Endpoints::reload();
        // A failed QVERIFY returns from the test early, so the restore sits in a scope guard.
        // Without it the tests that follow would keep running without a client id.
        const auto restore = qScopeGuard([registered] {
            qputenv("VELMO_BUNDLE_INFO", registered);
            Endpoints::reload();
        });
        startEngine();
        engineHost_->on("GET", "/github/repos", Reply{200, R"({"repos":[
            {"full_name":"acme/api","private":true,"default_branch":"main"}],
            "needs_approval":["bigcorp"],"needs_sso":[]})"});
        auto m = model(false);
        QVERIFY(RepoPickerModel::ghRoad());
        PageHarness page(QStringLiteral("RepoPickerPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
        QTest::qWait(50);
        const QStringList texts = page.texts();
        QVERIFY2(texts.contains("조직의 저장소가 보이지 않으면 그 조직이 아직 GitHub CLI(gh)를 승인하지 않은 거예요. "
                                "조직 소유자가 GitHub 설정에서 승인할 수 있어요."),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains("회사 GitHub 관리자가 GitHub CLI(gh)를 승인해야 비공개 저장소를 받을 수 있어요."));
        // Each text on the page is searched, because a note asking for Velmo's approval would be
        // wrong wherever it appeared.
        for (const QString& text : texts)
            QVERIFY2(!text.contains("Velmo를 승인"), qPrintable(text));
        // Without a client id there is no application page to open, so the button for it is
        // absent.
        QVERIFY(!texts.contains("조직 권한 열기"));

        // The fifth argument, false here, takes Notion out of the sentence; the calls in reasons()
        // leave it at its default and get the text that names both GitHub and Notion.
        QCOMPARE(RepoPickerModel::reason(false, false, false, true, false).value_or(QString()),
                 QStringLiteral("GitHub를 연결하면 할 수 있어요."));
    }

    void pageShowsFailures() {
        startEngine();
        engineHost_->on("GET", "/github/repos", Reply{409, R"({"error_kind":"key"})"});
        auto m = model(false);
        m->setCanReconnect(true);
        PageHarness page(QStringLiteral("RepoPickerPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        QSignalSpy reconnect(page.root(), SIGNAL(reconnect()));
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::failed; }));
        // mid(3) skips the back link, the title and the description, which come first as
        // pageShowsTheListAndTheChoice() shows, and leaves the failure line and its single button.
        QCOMPARE(page.texts().mid(3), (QStringList{"GitHub 연결을 다시 해 주세요.", "GitHub 다시 연결"}));
        page.click(page.find("reconnectButton"));
        QCOMPARE(reconnect.count(), 1);
        // The page is already showing the failure; the button has to change from reconnecting to
        // reloading without another load.
        m->setCanReconnect(false);
        QCOMPARE(page.texts().mid(3), (QStringList{"GitHub 연결을 다시 해 주세요.", "다시 불러오기"}));
        engineHost_->on("GET", "/github/repos", Reply{200, R"({"repos":[],"needs_approval":[],"needs_sso":[]})"});
        page.click(page.find("reloadButton"));
        // The page's own reload button raises the same counter as the reload armed by openGrant().
        QCOMPARE(m->reload(), 1);
        QVERIFY(waitUntil([&] { return m->loadState() == RepoPickerModel::Load::loaded; }));
        QVERIFY(page.texts().contains("볼 수 있는 저장소가 없어요."));
        // With no repositories there is nothing to filter, so the search field is hidden.
        QVERIFY(!PageHarness::visibleUpwards(page.find("search")));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
VELMO_TEST_CLASS(GitHubRepoPickerTest)
#include "GitHubRepoPickerTest.moc"
