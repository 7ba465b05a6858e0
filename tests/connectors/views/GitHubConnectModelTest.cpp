// The GitHub connect page's model against a fake GitHub and the real velmo-engine (its
// GitHub API pointed at the same fake): the phases, the copy and browser buttons, the
// stored token and setting, the push through the keeper with the engine up and down, a
// push that outlives the page, and a refused save.
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include "account/MemoryTokenStore.h"
#include "analytics/Analytics.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "connectors/views/GitHubConnectModel.h"
#include "connectors/views/RepoPickerModel.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "PageHarness.h"
#include "support/FakeGitHub.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeGitHub;
using velmo::test::FakeHttpServer;
using velmo::test::PageHarness;
using velmo::test::waitUntil;

namespace {

const QString clientID = QStringLiteral("Iv1a2b3c4d5e6f7g8h9i");

class RefusingStore final : public TokenStore {
public:
    std::optional<QString> read() const override { return std::nullopt; }
    void save(const QString&) override { throw std::runtime_error("refused"); }
    void remove() override {}
};

}  // namespace

class GitHubConnectModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<FakeGitHub> github_;
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::shared_ptr<MemoryTokenStore> store_;
    std::unique_ptr<EngineProcess> engine_;
    std::unique_ptr<IndexKeeper> keeper_;
    std::unique_ptr<ScopedRecordingClipboard> clipboard_;
    std::unique_ptr<ScopedRecordingUrlOpener> opener_;
    QList<AnalyticsEvent> events_;
    QStringList log_;
    int logObserver_ = 0;
    bool released_ = false;  // the recorded sleep holds the polling until set

    GitHubDevice device() {
        GitHubDevice d;
        d.clientID = clientID;
        d.sleep = [this](qint64, std::stop_token token) -> QCoro::Task<void> {
            while (!released_) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                throwIfStopped(token);
            }
            throwIfStopped(token);
        };
        return d;
    }
    std::unique_ptr<GitHubConnectModel> model(std::shared_ptr<TokenStore> store = {}) {
        auto m = std::make_unique<GitHubConnectModel>();
        m->setKeeper(keeper_.get());
        m->setDevice(device());
        m->setStore(store ? store : store_);
        m->setDefaults(defaults_.get());
        return m;
    }
    void startEngine() {
        engine_->start();
        QVERIFY2(waitUntil([&] { return engine_->client().has_value(); }, 30000), "the engine did not start");
    }
    // Whether the engine asked GitHub about this token.
    bool engineUsedToken() const {
        for (const auto& r : github_->server().requests("GET", "/user"))
            if (r.header("Authorization") == "Bearer " + github_->token.toStdString())
                return true;
        return false;
    }
    int connectedEvents() const {
        return int(std::count_if(events_.begin(), events_.end(),
                                 [](const AnalyticsEvent& e) { return e.name() == QStringLiteral("github_connected"); }));
    }

private slots:
    void initTestCase() {
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-engine");
        qputenv("VELMO_ENGINE_KEYRING", "0");
        qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9");
    }

    void init() {
        github_ = std::make_unique<FakeGitHub>();
        qputenv("VELMO_GITHUB_URL", github_->url().toString().toUtf8());
        qputenv("VELMO_GITHUB_API_URL", github_->url().toString().toUtf8());
        qputenv("VELMO_ROOT", dir_.filePath("root").toUtf8());
        clock_ = std::make_unique<VirtualClock>();
        QFile::remove(dir_.filePath("defaults.json"));
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.json"));
        defaults_->set(QStringLiteral("githubDisconnected"), true);
        store_ = std::make_shared<MemoryTokenStore>();
        engine_ = std::make_unique<EngineProcess>(Clock::system());
        keeper_ = std::make_unique<IndexKeeper>(engine_.get(), IndexKeeperServices{clock_.get(), defaults_.get()});
        // What the shell's credentials provider does, over this test's store and settings.
        keeper_->credentials = [store = store_, defaults = defaults_.get()] {
            const std::optional<QString> token = store->read();
            if (defaults->boolOr(QStringLiteral("githubDisconnected"), false) || !token || token->isEmpty())
                return IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
            return IndexKeeper::GitHubLogin{QStringLiteral("token"), token};
        };
        keeper_->start();
        clipboard_ = std::make_unique<ScopedRecordingClipboard>();
        opener_ = std::make_unique<ScopedRecordingUrlOpener>();
        events_.clear();
        Analytics::sink = [this](const AnalyticsEvent& e) { events_.append(e); };
        log_.clear();
        logObserver_ = Log::addObserver([this](const QString& m) { log_.append(m); });
        released_ = false;
    }

    void cleanup() {
        Log::removeObserver(logObserver_);
        Analytics::sink = nullptr;
        keeper_.reset();
        engine_->stop();
        velmo::test::drainEvents();
        engine_.reset();
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        opener_.reset();
        clipboard_.reset();
        github_.reset();
    }

    // The whole road: code, copy, browser, approval, stored token, engine connected.
    void connectsThroughTheEngine() {
        startEngine();
        auto m = model();
        QSignalSpy connected(m.get(), &GitHubConnectModel::connected);
        m->start();
        QCOMPARE(m->phaseName(), QStringLiteral("starting"));
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        QCOMPARE(m->userCode(), QStringLiteral("WDJB-MJHT"));
        QVERIFY(!m->copied());

        m->copyCode();
        QVERIFY(m->copied());
        QCOMPARE(clipboard_->clipboard.texts, QStringList{"WDJB-MJHT"});
        m->openGitHub();
        QCOMPARE(clipboard_->clipboard.texts.size(), 2);
        QCOMPARE(opener_->opener.opened, QList<QUrl>{QUrl("https://github.com/login/device")});

        released_ = true;
        QVERIFY(waitUntil([&] { return connected.count() == 1; }, 30000));
        QCOMPARE(m->phaseName(), QStringLiteral("pushing"));
        QCOMPARE(store_->read().value_or(QString()), github_->token);
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(false));
        QVERIFY(engineUsedToken());
        QVERIFY(keeper_->connected());
        QCOMPARE(connectedEvents(), 1);
        // A second start of the same page does not run a second flow.
        m->start();
        QCOMPARE(m->phaseName(), QStringLiteral("pushing"));
    }

    // Without a registered GitHub app: the page offers the terminal's gh login; with it
    // chosen and gh logged in (a `gh` on PATH that prints the token), the engine takes the
    // token from gh, the repository picker lists what GitHub shows, and the chosen
    // repository is what the engine indexes.
    void ghRoadConnectsThroughTheEngine() {
        QTemporaryDir bin;
        QFile gh(bin.filePath("gh"));
        QVERIFY(gh.open(QIODevice::WriteOnly));
        gh.write(("#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] && echo " + github_->token + "\n").toUtf8());
        gh.close();
        QFile::setPermissions(gh.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        qunsetenv("VELMO_GH");
        github_->setRepos({{"acme/api", true, "main", "2026-03-05T10:00:00Z", {"main"}}});
        // The shell's provider: the terminal's gh login once it is chosen.
        keeper_->credentials = [defaults = defaults_.get()] {
            if (defaults->boolOr(QStringLiteral("githubDisconnected"), false) ||
                defaults->stringValue(QStringLiteral("dev.githubLogin")) != QStringLiteral("gh"))
                return IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
            return IndexKeeper::GitHubLogin{QStringLiteral("gh"), std::nullopt};
        };
        startEngine();

        auto m = model();
        GitHubDevice none = device();
        none.clientID.clear();
        m->setDevice(none);
        QVERIFY(m->ghRoad());
        PageHarness page(QStringLiteral("GitHubConnectPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        QCOMPARE(m->phaseName(), QStringLiteral("gh"));
        QCOMPARE(page.texts(), (QStringList{"‹ 연결", "GitHub 연결", "터미널의 gh 로그인으로 GitHub 저장소를 받아요.",
                                            "이 빌드에서는 터미널의 gh 로그인으로 연결해요. 터미널에서 아래 명령으로 로그인한 뒤 버튼을 눌러 주세요.",
                                            "gh auth login", "gh 로그인으로 연결"}));
        QCOMPARE(github_->server().requests("POST", "/login/device/code").size(), size_t(0));

        QSignalSpy connected(m.get(), &GitHubConnectModel::connected);
        page.click(page.find("useGhButton"));
        QVERIFY(waitUntil([&] { return connected.count() == 1; }, 30000));
        QCOMPARE(defaults_->stringValue(QStringLiteral("dev.githubLogin")), std::optional<QString>("gh"));
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(false));
        QVERIFY(engineUsedToken());
        QVERIFY(keeper_->connected());
        QVERIFY(!store_->read());  // nothing of gh's is kept by Velmo

        RepoPickerModel picker;
        picker.setKeeper(keeper_.get());
        picker.setEngine(engine_.get());
        picker.start();
        QVERIFY(waitUntil([&] { return picker.loadState() == RepoPickerModel::Load::loaded; }, 30000));
        QCOMPARE(picker.repos().repos.size(), qsizetype(1));
        picker.pick(QStringLiteral("acme/api"));
        QVERIFY(waitUntil([&] { return picker.canSync(); }, 30000));
        QCOMPARE(picker.reasonText(), QString());
        picker.sync();
        // The engine's own report names the repository it now indexes.
        QVERIFY(waitUntil(
            [&] {
                velmo::test::runTask(keeper_->check(false));
                return keeper_->info() && keeper_->info()->repo == std::optional<QString>("acme/api");
            },
            30000));
        qputenv("PATH", path);
    }

    // On the gh road without the gh program installed (the package only suggests it): the
    // page says the program is missing and how to install it instead of sending the user
    // to a login that cannot be made, and a press all the same names the program too.
    void ghRoadWithoutTheProgramSaysSo() {
        QTemporaryDir bin;
        const QString gh = bin.filePath("gh");
        qputenv("VELMO_GH", gh.toUtf8());  // nothing there yet
        const auto restore = qScopeGuard([] { qunsetenv("VELMO_GH"); });
        auto m = model();
        GitHubDevice none = device();
        none.clientID.clear();
        m->setDevice(none);
        QVERIFY(m->ghMissing());
        PageHarness page(QStringLiteral("GitHubConnectPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        QCOMPARE(m->phaseName(), QStringLiteral("gh"));
        QCOMPARE(page.texts(), (QStringList{"‹ 연결", "GitHub 연결", "터미널의 gh 로그인으로 GitHub 저장소를 받아요.",
                                            "이 빌드에서는 터미널의 gh 로그인으로 연결해요. 이 컴퓨터에는 gh 프로그램이 없어요. "
                                            "아래 명령으로 gh를 설치하고 로그인한 뒤 버튼을 눌러 주세요.",
                                            "sudo apt install gh", "gh auth login", "gh 로그인으로 연결"}));

        // No engine runs here: the login cannot reach it, and the page says why.
        page.click(page.find("useGhButton"));
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("notPushed"); }, 30000));
        QVERIFY2(page.texts().contains("gh 프로그램을 찾지 못했어요. sudo apt install gh로 설치하고 gh auth login으로 "
                                       "로그인한 뒤 다시 해 주세요."),
                 qPrintable(page.texts().join('|')));

        // Installed meanwhile: the next try speaks of the login again.
        QFile program(gh);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 1\n");
        program.close();
        QFile::setPermissions(gh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!m->ghMissing());
        page.click(page.find("againButton"));
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("notPushed"); }, 30000));
        QVERIFY(page.texts().contains("gh 로그인으로 연결하지 못했어요. 터미널에서 gh auth login으로 로그인했는지 확인해 주세요."));
    }

    void failures_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("expired") << "expired_token" << "코드를 쓸 수 있는 시간이 지났어요.";
        QTest::newRow("denied") << "access_denied" << "GitHub에서 연결을 취소했어요.";
        QTest::newRow("code refused") << "code 500" << "지금은 GitHub에 연결할 수 없어요.";
        // A closed port is GitHub refusing the connection, not a lost internet connection.
        QTest::newRow("refused connection") << "down" << "GitHub(127.0.0.1)가 연결을 거절했어요";
    }
    void failures() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        if (how == QStringLiteral("code 500"))
            github_->server().on("POST", "/login/device/code", FakeHttpServer::Reply{500, "{}"});
        else if (how == QStringLiteral("down"))
            qputenv("VELMO_GITHUB_URL", "http://127.0.0.1:9");
        else
            github_->setTokenAnswers({how});
        released_ = true;
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("failed"); }));
        QCOMPARE(m->message(), message);
        QVERIFY(!store_->read());
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(true));
    }

    // "새 코드 받기" asks for a new code, and the copy button reads "코드 복사" again.
    void newCodeStartsAFreshFlow() {
        github_->setTokenAnswers({"access_denied"});
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        m->copyCode();
        released_ = true;
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("failed"); }));
        released_ = false;
        github_->setCode(FakeGitHub::code(QStringLiteral("ABCD-EFGH")));
        m->newCode();
        QCOMPARE(m->attempt(), 1);
        QVERIFY(!m->copied());
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        QCOMPARE(m->userCode(), QStringLiteral("ABCD-EFGH"));
        QCOMPARE(github_->server().requests("POST", "/login/device/code").size(), size_t(2));
    }

    // Without a running engine the token is kept but the page does not claim success; once
    // the engine runs, "다시 해 보기" delivers the stored token without a new code.
    void notPushedWithTheEngineDown() {
        released_ = true;
        auto m = model();
        QSignalSpy connected(m.get(), &GitHubConnectModel::connected);
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("notPushed"); }));
        QCOMPARE(store_->read().value_or(QString()), github_->token);
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(false));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(connectedEvents(), 0);

        startEngine();
        m->pushAgain();
        QCOMPARE(m->phaseName(), QStringLiteral("pushing"));
        QVERIFY(waitUntil([&] { return connected.count() == 1; }, 30000));
        QCOMPARE(connectedEvents(), 1);
        QCOMPARE(github_->server().requests("POST", "/login/device/code").size(), size_t(1));
    }

    // An engine that does not accept the login leaves the page at notPushed.
    void refusedLoginIsNotPushed() {
        startEngine();
        github_->token = QStringLiteral("gho_other");  // the API no longer accepts the handed-out token
        github_->setTokenAnswers({"gho_fake_token"});
        released_ = true;
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("notPushed"); }, 30000));
        QVERIFY(!keeper_->connected());
    }

    // Leaving the page after the approval still delivers the stored token; only the
    // page's report is gone.
    void pushOutlivesThePage() {
        startEngine();
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        released_ = true;
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("pushing"); }));
        m.reset();
        QVERIFY(waitUntil([&] { return keeper_->connected(); }, 30000));
        QVERIFY(engineUsedToken());
        QCOMPARE(connectedEvents(), 0);
        for (const QString& line : log_)
            QVERIFY2(!line.contains(QStringLiteral("not accepted")), qPrintable(line));
    }

    // Leaving while the code is shown stops the flow and leaves nothing behind.
    void leavingWhileWaitingLeavesNothing() {
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        m.reset();
        released_ = true;
        velmo::test::drainEvents(20);
        QTest::qWait(50);
        QCOMPARE(github_->tokenPolls(), size_t(0));
        QVERIFY(!store_->read());
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(true));
    }

    void refusedSaveDropsTheToken() {
        startEngine();
        released_ = true;
        auto m = model(std::make_shared<RefusingStore>());
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("failed"); }));
        QCOMPARE(m->message(), QStringLiteral("이 컴퓨터에 연결 정보를 저장하지 못했어요."));
        QCOMPARE(defaults_->boolValue(QStringLiteral("githubDisconnected")), std::optional<bool>(true));
        QVERIFY(!engineUsedToken());
    }

    // The address comes from the network: only a web address reaches the browser.
    void openGitHubOnlyOpensWebAddresses() {
        QJsonObject code = FakeGitHub::code();
        code.insert("verification_uri", "file:///etc/passwd");
        github_->setCode(code);
        auto m = model();
        m->start();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        m->openGitHub();
        QVERIFY(m->copied());
        QVERIFY(opener_->opener.opened.isEmpty());
    }

    // ---- the page ---------------------------------------------------------------------

    void pageShowsEachPhase() {
        github_->setTokenAnswers({"access_denied"});
        // The code is held until the starting page is read: a quick answer could otherwise
        // be in before the page is.
        test::ReplyGate codeAnswer;
        github_->holdCode(codeAnswer);
        auto m = model();
        m->setKeeper(nullptr);  // no keeper: a push can only come back not pushed
        PageHarness page(QStringLiteral("GitHubConnectPage"), m.get());
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        QSignalSpy back(page.root(), SIGNAL(back()));
        // Starting: the header and a spinner only.
        QCOMPARE(m->phaseName(), QStringLiteral("starting"));
        QVERIFY(PageHarness::visibleUpwards(page.find("spinner")));
        QCOMPARE(page.texts(), (QStringList{"‹ 연결", "GitHub 연결", "브라우저에서 GitHub에 로그인하고 아래 코드를 넣어 주세요."}));

        codeAnswer.open();
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        QVERIFY(!PageHarness::visibleUpwards(page.find("spinner")));
        QCOMPARE(page.texts().mid(3), (QStringList{"WDJB-MJHT", "코드 복사", "GitHub 열기", "GitHub에서 승인을 기다리고 있어요.",
                                                   "코드는 15분 동안 쓸 수 있어요."}));
        page.click(page.find("openButton"));
        QCOMPARE(PageHarness::textOf(page.find("copyButton")), QStringLiteral("복사했어요"));
        QCOMPARE(page.find("copyButton")->property("contentItem").value<QQuickItem*>()->property("icon").toString(),
                 QStringLiteral("checkmark"));
        QCOMPARE(clipboard_->clipboard.last(), QStringLiteral("WDJB-MJHT"));
        QCOMPARE(opener_->opener.opened.size(), 1);

        released_ = true;
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("failed"); }));
        QCOMPARE(page.texts().mid(3), (QStringList{"GitHub에서 연결을 취소했어요.", "새 코드 받기"}));
        released_ = false;
        github_->setTokenAnswers({github_->token});
        page.click(page.find("againButton"));
        QCOMPARE(m->attempt(), 1);
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("waiting"); }));
        QCOMPARE(PageHarness::textOf(page.find("copyButton")), QStringLiteral("코드 복사"));

        released_ = true;
        QVERIFY(waitUntil([&] { return m->phaseName() == QStringLiteral("notPushed"); }));
        QCOMPARE(page.texts().mid(3), (QStringList{"연결을 아직 마치지 못했어요. 잠시 뒤에 다시 해 주세요.", "다시 해 보기"}));
        page.click(page.find("againButton"));
        QCOMPARE(m->retry(), 1);

        page.click(page.find("backLink"));
        QCOMPARE(back.count(), 1);
    }
};

VELMO_TEST_CLASS(GitHubConnectModelTest)
#include "GitHubConnectModelTest.moc"
