/*
 * Drives a VelmoAccount through sign-in, loading, refresh, sign-out and deletion against a fake
 * HTTP server, an in-memory token store, a recorded browser and a clock moved by hand. A sign-in
 * opens a page whose address carries a state value; the test reads it back, builds the velmo:
 * callback from it, and the account exchanges the code for a token. The fixture is rebuilt before
 * each test. Log lines and hook calls are collected in two lists, so tests check what was
 * announced as well as what changed. Replies arrive asynchronously, so tests wait for a condition
 * before they check the outcome.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include "AccountTestUtil.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/FakeAccountServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeAccountServer;
using velmo::test::runTask;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

// The texts a failed phase must carry, compared word for word. `denied` and `noEmail` answer the
// callback errors of those names, `network` an exchange that timed out, and `general` the other
// failures of a callback or an exchange.
const QString denied = QStringLiteral("로그인하지 않았어요.");
const QString general = QStringLiteral("로그인하지 못했어요. 다시 시도해 주세요.");
const QString network = QStringLiteral("인터넷 연결을 확인해 주세요.");
const QString noEmail = QStringLiteral("GitHub에 확인된 이메일이 없어요. GitHub 설정 → Emails에서 기본 이메일을 확인해 주세요.");

// Runs a refresh in the background; `done` is set when it ends.
QCoro::Task<void> refreshInBackground(VelmoAccount* account, bool* done) {
    // A QCoro task starts running when it is called and returns to the test at its first
    // suspension. Both pointers are used after that, so what they point to must live until the
    // flag is set.
    co_await account->refresh();
    *done = true;
}

// An empty optional means that the deletion is still running, which a plain bool could not tell
// from one that ended with false.
QCoro::Task<void> deleteInBackground(VelmoAccount* account, std::optional<bool>* deleted) {
    *deleted = co_await account->deleteAccount();
}

}  // namespace

// The account is given plain pointers to the clock and the defaults, and the session store is
// installed as one. The fixture owns these objects and has to keep them alive for as long as the
// account exists.
class VelmoAccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAccountServer> fake;
    std::unique_ptr<MemoryTokenStore> store;
    std::unique_ptr<VirtualClock> clock;
    // While this object exists, opened addresses are recorded in it instead of reaching the
    // desktop's browser. The tests read the page and its state from there.
    std::unique_ptr<ScopedRecordingUrlOpener> opener;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VelmoAccount> account;
    QStringList logged;
    QStringList reported;  // analytics hooks and change announcements, in order
    int observer = 0;

    // Replaces the current account. With `load` the token is read from the installed store during
    // construction, so store and defaults must be filled beforehand. The hooks are attached
    // afterwards, so nothing the constructor does itself shows up in `reported`.
    void makeAccount(bool load = false) {
        account = std::make_unique<VelmoAccount>(load, defaults.get());
        // Tests treat a reply held back for 2500 ms as no answer at all, so the server made here
        // has to give up sooner than that.
        account->server = test::quickServer(fake->base());
        account->clock = clock.get();
        // The body finishes without suspending, so the captured `this` is not needed once the call
        // has returned.
        account->changed = [this]() -> QCoro::Task<void> {
            reported << "changed";
            co_return;
        };
        // Writes one line per call, with "-" for a missing id: status active, id a-1 and provider
        // github give "signedIn active a-1 github".
        account->analytics.signedIn = [this](AAccount status, std::optional<QString> id, ASignInWith p) {
            reported << "signedIn " + rawValue(status) + " " + id.value_or("-") + " " + rawValue(p);
        };
        account->analytics.refreshed = [this](AAccount status, std::optional<QString> id) {
            reported << "refreshed " + rawValue(status) + " " + id.value_or("-");
        };
        account->analytics.signedOut = [this](ASignOut reason) { reported << "signedOut " + rawValue(reason); };
    }

    // The state value of the page the last attempt opened.
    QString openedState() const {
        // Needs at least one opened page, as last() on an empty list is not allowed. The value
        // stays readable after its attempt has ended, which tests use to send callbacks that come
        // too late.
        return QUrlQuery((*opener)->opened.last()).queryItemValue("state", QUrl::FullyDecoded);
    }
    QUrl callback(const QString& query) const { return QUrl("velmo://auth?" + query); }
    // Signs in with `provider` through the whole callback; the attempt has ended after it.
    void signIn(ASignInWith provider = ASignInWith::google) {
        // The token comes from whatever onExchange was last given, so a test that wants another
        // token sets that first. handleCallback returns before the exchange is over, hence the
        // wait.
        account->signIn(provider);
        QVERIFY(account->handleCallback(callback("state=" + openedState() + "&code=c1")));
        QVERIFY(waitUntil([&] { return !account->phase().isSigningIn(); }));
    }
    // Saves first and builds the account second, because the token is read while the account is
    // constructed. The previous account is dropped, but `logged` and `reported` keep their earlier
    // lines.
    void startSignedIn(const QString& token = "t1") {
        store->save(token);
        makeAccount(true);
    }

private slots:
    void init() {
        fake = std::make_unique<FakeAccountServer>();
        // The exchange reports 1 as spent and the refresh below 4, so a spentUsd of 4.0 shows that
        // the record came from /me.
        fake->onExchange(Reply{200, FakeAccountServer::exchangeReply("t1", FakeAccountServer::record("active", 1, 10))});
        fake->onMe(Reply{200, FakeAccountServer::record("active", 4, 10)});
        fake->onDelete(Reply{200, ""});
        store = std::make_unique<MemoryTokenStore>();
        // Has to precede makeAccount, or the account would work on another session store.
        SessionStore::install(store.get());
        clock = std::make_unique<VirtualClock>();
        opener = std::make_unique<ScopedRecordingUrlOpener>();
        dir = std::make_unique<QTemporaryDir>();
        defaults = std::make_unique<UserDefaults>(dir->filePath("defaults.json"));
        logged.clear();
        reported.clear();
        // Registered before the account is made, so lines logged during construction are recorded
        // too.
        observer = Log::addObserver([this](const QString& line) { logged << line; });
        makeAccount();
    }
    // The order matters. The observer goes first, so that teardown adds no lines; the account goes
    // next, while its store, clock, defaults and opener still exist. The store is uninstalled here
    // because the next init() destroys the object behind the installed pointer.
    void cleanup() {
        Log::removeObserver(observer);
        account.reset();
        SessionStore::install(nullptr);
        opener.reset();
    }

    void signingInOpensThePageAndTheCallbackBringsTheSession() {
        // Connected before signIn so that the change to signing in, which happens inside that
        // call, is counted.
        QSignalSpy phases(account.get(), &VelmoAccount::phaseChanged);
        account->signIn(ASignInWith::github);
        QVERIFY(account->phase().isSigningIn());
        QCOMPARE(account->tried(), ASignInWith::github);
        const QUrl page = (*opener)->opened.last();
        QCOMPARE(page.host(), QString("127.0.0.1"));
        QCOMPARE(page.path(), QString("/auth/github/start"));
        const QString state = openedState();
        // A fixed length and, with the next check, no character that would need escaping in a
        // query: the state can be put into an address and come back unchanged.
        QCOMPARE(state.size(), 43);
        QVERIFY(!state.contains('=') && !state.contains('+') && !state.contains('/'));

        // The code is percent-encoded in the callback and must be decoded once before it is sent
        // on: one%20time arrives at the server as "one time".
        QVERIFY(account->handleCallback(callback("state=" + state + "&code=one%20time")));
        QVERIFY(waitUntil([&] { return account->signedIn() && account->phase() == AccountPhase::idle(); }));
        QCOMPARE(*account->token(), QString("t1"));
        QCOMPARE(account->provider(), ASignInWith::github);
        QCOMPARE(account->info()->status, QString("active"));
        QCOMPARE(store->read(), std::optional<QString>("t1"));
        // A stand-in session store keeps nothing across launches: neither do the defaults.
        QVERIFY(!defaults->contains(VelmoAccount::providerKey));
        QVERIFY(logged.contains("signed in with github (active)"));
        // The order is part of the check: analytics hear of the sign-in before the change is
        // announced.
        QCOMPARE(reported, QStringList({"signedIn active a-1 github", "changed"}));
        QCOMPARE(fake->http.requests("POST", "/auth/exchange").at(0).body, std::string("{\"code\":\"one time\"}"));
        QCOMPARE(phases.count(), 2);  // signingIn, idle
    }

    // A build without an account server offers no sign-in; a provider pressed anyway fails
    // at once instead of waiting for a browser that was never opened.
    void withoutAServerSignInFailsAtOnce_data() {
        QTest::addColumn<QString>("base");
        QTest::newRow("none") << "";
        // Without a scheme QUrl takes the whole text for a path, so there is no host to talk to.
        QTest::newRow("not a web address") << "account.example";
        QTest::newRow("plain http elsewhere") << "http://account.example";
    }
    void withoutAServerSignInFailsAtOnce() {
        QFETCH(QString, base);
        QVERIFY(account->offered());
        account->server = AccountServer(QUrl(base));
        QVERIFY(!account->offered());
        account->signIn(ASignInWith::google);
        // Checked without waiting: the failure has to be set before signIn returns.
        QCOMPARE(account->phase(), AccountPhase::failed(VelmoAccount::noServerMessage));
        QVERIFY((*opener)->opened.isEmpty());
        QCOMPARE(VelmoAccount::noServerMessage, QStringLiteral("이 빌드에서는 로그인할 수 없어요."));
    }

    // An empty message stands for a sign-in that succeeds and leaves the phase idle. `exchanged`
    // says whether the code may reach the server at all; a callback carrying an error or no code
    // must end without a request.
    void callbacks_data() {
        QTest::addColumn<QString>("query");  // "STATE" stands for the attempt's state
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("exchanged");

        QTest::newRow("right state and code") << "state=STATE&code=c1" << "" << true;
        QTest::newRow("code first") << "code=c1&state=STATE" << "" << true;
        QTest::newRow("denied") << "state=STATE&error=denied" << denied << false;
        QTest::newRow("no_email") << "state=STATE&error=no_email" << noEmail << false;
        QTest::newRow("other error") << "state=STATE&error=server_error" << general << false;
        QTest::newRow("state alone") << "state=STATE" << general << false;
        QTest::newRow("code without value") << "state=STATE&code" << general << false;
        // The first code wins; the test finds c1, not c2, in the request body.
        QTest::newRow("first of repeated codes") << "state=STATE&code=c1&code=c2" << "" << true;
        // The first `error` item decides even though it has no value. The later error=denied is
        // not looked at, so the message is the general one and not `denied`.
        QTest::newRow("valueless error") << "state=STATE&error&error=denied" << general << false;
    }
    void callbacks() {
        QFETCH(QString, query);
        QFETCH(QString, message);
        QFETCH(bool, exchanged);
        account->signIn(ASignInWith::google);
        // The state exists only once the page has been opened, so the placeholder is filled in
        // after signIn. The replacement is case-sensitive and leaves the key "state" alone.
        query.replace("STATE", openedState());
        // True means that the callback belonged to the running attempt, not that it succeeded:
        // rows with an error return true as well.
        QVERIFY(account->handleCallback(callback(query)));
        QVERIFY(waitUntil([&] { return !account->phase().isSigningIn(); }));
        QCOMPARE(account->phase(), message.isEmpty() ? AccountPhase::idle() : AccountPhase::failed(message));
        QCOMPARE(int(fake->http.requests("POST", "/auth/exchange").size()), exchanged ? 1 : 0);
        QCOMPARE(account->signedIn(), exchanged);
        if (exchanged)
            QCOMPARE(fake->http.requests("POST", "/auth/exchange").at(0).body, std::string("{\"code\":\"c1\"}"));
        else
            QVERIFY(logged.filter("signed in").isEmpty());
    }

    // Any program can open a velmo: address: one without this attempt's state neither ends
    // the attempt nor is exchanged, and the browser's own answer still signs in afterwards.
    void callbacksOfAnotherStateAreIgnored_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("wrong state and code") << "state=other&code=c9";
        QTest::newRow("no state") << "code=c9";
        QTest::newRow("denied without state") << "error=denied";
        QTest::newRow("wrong state and error") << "state=other&error=denied";
        QTest::newRow("nothing") << "";
        // The right state follows in second place but does not count: the first item, "other", is
        // the one compared.
        QTest::newRow("first of repeated states decides") << "state=other&state=STATE&code=c9";
        QTest::newRow("valueless state") << "state&state=STATE&code=c9";
        QTest::newRow("state differing in case") << "state=LOWER&code=c9";
    }
    void callbacksOfAnotherStateAreIgnored() {
        QFETCH(QString, query);
        account->signIn(ASignInWith::google);
        const QString state = openedState();
        // LOWER becomes the state in another case: aB3 turns into ab3, and a state already in
        // lower case is turned to upper case, so that the two differ.
        query.replace("STATE", state).replace("LOWER", state.toLower() == state ? state.toUpper() : state.toLower());
        QVERIFY(!account->handleCallback(callback(query)));
        // Pending events get their turn first, so that an exchange started by mistake can show up
        // in the checks below.
        test::drainEvents();
        QVERIFY(account->phase().isSigningIn());
        QVERIFY(logged.contains("sign-in callback ignored: its state does not match the running sign-in"));
        QVERIFY(fake->http.requests("POST", "/auth/exchange").empty());

        QVERIFY(account->handleCallback(callback("state=" + state + "&code=c1")));
        QVERIFY(waitUntil([&] { return account->signedIn() && account->phase() == AccountPhase::idle(); }));
        // The first request the server saw carries c1, so the ignored callback's c9 was not sent
        // ahead of it.
        QCOMPARE(fake->http.requests("POST", "/auth/exchange").at(0).body, std::string("{\"code\":\"c1\"}"));
    }

    void aCallbackWithNoAttemptIsIgnored() {
        QVERIFY(!account->handleCallback(callback("state=s&code=c1")));
        QVERIFY(logged.contains("sign-in callback ignored: no sign-in running"));
        // Nor a second callback of one attempt.
        account->signIn(ASignInWith::google);
        // Kept for both callbacks below. The second one carries the right state and a code, yet is
        // refused because the denial has already ended the attempt.
        const QString state = openedState();
        QVERIFY(account->handleCallback(callback("state=" + state + "&error=denied")));
        QVERIFY(!account->handleCallback(callback("state=" + state + "&code=c1")));
        test::drainEvents();
        QCOMPARE(account->phase(), AccountPhase::failed(denied));
        QVERIFY(fake->http.requests("POST", "/auth/exchange").empty());
    }

    // All rows send the same body, a token without an account record. With status 200 that cannot
    // be decoded and gives the general message; held back for 2500 ms it is not read in time, so
    // the network message comes instead.
    void exchangeFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("message");
        QTest::newRow("500") << 500 << 0 << general;
        QTest::newRow("undecodable") << 200 << 0 << general;
        QTest::newRow("time-out") << 200 << 2500 << network;
    }
    void exchangeFailures() {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(QString, message);
        // Held until the phase is read: a quick answer may otherwise be in before the call
        // that asked for it has returned.
        test::ReplyGate exchange;
        fake->onExchange(exchange, Reply{status, "{\"token\":\"t1\"}", "application/json", {}, delayMs});
        account->signIn(ASignInWith::google);
        QVERIFY(account->handleCallback(callback("state=" + openedState() + "&code=c1")));
        QVERIFY(account->phase().isSigningIn());  // through the exchange
        exchange.open();
        QVERIFY(waitUntil([&] { return !account->phase().isSigningIn(); }, 30000));
        QCOMPARE(account->phase(), AccountPhase::failed(message));
        QVERIFY(!account->signedIn());
        // A failed exchange leaves no trace: no token is stored although the body named one, and
        // no hook is called.
        QCOMPARE(store->read(), std::nullopt);
        QVERIFY(reported.isEmpty());
    }

    void attemptsEndByThemselvesOrWhenAsked() {
        // A second sign-in while one runs changes nothing, not even the provider tried.
        account->signIn(ASignInWith::apple);
        account->signIn(ASignInWith::github);
        QCOMPARE(account->tried(), ASignInWith::apple);
        QCOMPARE((*opener)->opened.size(), 1);

        // Ten quiet minutes: the closed browser is taken as given up.
        clock->advance(VelmoAccount::quietAttemptMs - 1000);
        QVERIFY(account->phase().isSigningIn());
        // The attempt survives until one second before the limit and ends exactly when the limit
        // is reached, not some time after it.
        clock->advance(1000);
        QCOMPARE(account->phase(), AccountPhase::idle());
        // The state is the right one, but its attempt has timed out, so a late answer from the
        // browser cannot sign in.
        QVERIFY(!account->handleCallback(callback("state=" + openedState() + "&code=c1")));
        QVERIFY(logged.contains("sign-in callback ignored: no sign-in running"));

        // cancelSignIn ends an attempt at once, and is harmless without one.
        account->signIn(ASignInWith::google);
        account->cancelSignIn();
        QCOMPARE(account->phase(), AccountPhase::idle());
        account->cancelSignIn();
        QCOMPARE(account->phase(), AccountPhase::idle());

        // A browser that cannot be opened fails the attempt with the cause in the log, and
        // offers the sign-in page's address to copy; the attempt still takes its callback.
        (*opener)->openResult = false;
        // Cleared so that the line looked for below can only come from this attempt.
        logged.clear();
        account->signIn(ASignInWith::google);
        QCOMPARE(account->phase(), AccountPhase::failed("로그인 창을 열지 못했어요."));
        QVERIFY2(logged.contains("sign-in page not opened: the desktop did not open the browser"), qPrintable(logged.join('\n')));
        // Fully encoded, so that the copied text can be pasted into a browser as it is.
        QCOMPARE(account->openFailedAddress(), (*opener)->opened.last().toString(QUrl::FullyEncoded));
        ScopedRecordingClipboard clipboard;
        account->copyOpenFailedAddress();
        QCOMPARE(clipboard->texts, QStringList{account->openFailedAddress()});
        (*opener)->handledSchemes.clear();
        // This time the cause is different: with no handled schemes the log names the missing
        // application instead of a desktop that failed to open the page.
        logged.clear();
        account->signIn(ASignInWith::google);
        QVERIFY2(logged.contains("sign-in page not opened: no application opens http addresses"), qPrintable(logged.join('\n')));
        // The phase is already failed here, yet the callback is accepted, since the user may have
        // opened the copied address by hand. Taking the callback also clears that address.
        QVERIFY(account->handleCallback(callback("state=" + openedState() + "&code=c1")));
        QVERIFY(account->openFailedAddress().isEmpty());
    }

    void aCancelledAttemptsLateExchangeLeavesTheNewAttemptAlone() {
        // The failure arrives 300 ms late, by which time the first attempt has been cancelled and
        // a second one is running.
        fake->onExchange(Reply{500, "", "application/json", {}, 300});
        account->signIn(ASignInWith::google);
        QVERIFY(account->handleCallback(callback("state=" + openedState() + "&code=c1")));
        account->cancelSignIn();
        account->signIn(ASignInWith::github);
        QVERIFY(waitUntil([&] { return !fake->http.requests("POST", "/auth/exchange").empty(); }));
        // Longer than the 300 ms delay, so the old attempt's failure has come in by now. Were it
        // applied to the new attempt, the phase would be failed.
        QTest::qWait(500);
        QVERIFY(account->phase().isSigningIn());
        QCOMPARE(account->tried(), ASignInWith::github);
    }

    void loading_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("provider");
        // With a token but no stored provider, or one that is not known, google is assumed.
        // Without a token a stored provider is disregarded and the name is empty.
        QTest::newRow("token, no provider") << "t1" << "" << "google";
        QTest::newRow("github") << "t1" << "github" << "github";
        QTest::newRow("apple") << "t1" << "apple" << "apple";
        QTest::newRow("unknown provider") << "t1" << "gitlab" << "google";
        QTest::newRow("provider without token") << "" << "github" << "";
    }
    void loading() {
        QFETCH(QString, token);
        QFETCH(QString, stored);
        QFETCH(QString, provider);
        // Empty columns mean that nothing is stored, so they are skipped instead of being saved as
        // empty strings.
        if (!token.isEmpty())
            store->save(token);
        if (!stored.isEmpty())
            defaults->set(VelmoAccount::providerKey, stored);
        makeAccount(true);
        // No wait is needed: with the in-memory store the token is there as soon as the account
        // has been constructed.
        QCOMPARE(account->signedIn(), !token.isEmpty());
        QCOMPARE(account->providerName(), provider);
        QCOMPARE(account->phase(), AccountPhase::idle());
        // Token and provider are what is kept between launches; the account record has to be
        // fetched again.
        QVERIFY(!account->info());
        // Without loading, nothing is read.
        makeAccount(false);
        QVERIFY(!account->signedIn());
    }

    void refreshing() {
        // Without a token nothing is sent.
        runTask(account->refresh());
        QVERIFY(fake->http.requests("GET", "/me").empty());

        startSignedIn();
        runTask(account->refresh());
        QCOMPARE(account->info()->month.spentUsd, 4.0);
        // A refresh that finds the session intact calls its analytics hook but does not announce a
        // change.
        QCOMPARE(reported, QStringList({"refreshed active a-1"}));

        // Offline or a server error: nothing changes and nothing is written.
        for (const Reply& r : {Reply{500, ""}, Reply{200, "{}"}, Reply{200, "", "application/json", {}, 2500}}) {
            // The record from the first refresh must survive each of these replies: an error
            // status, JSON without the expected fields, and an answer that comes too late.
            fake->onMe(r);
            logged.clear();
            runTask(account->refresh());
            QCOMPARE(account->token(), std::optional<QString>("t1"));
            QCOMPARE(account->info()->month.spentUsd, 4.0);
            QVERIFY(logged.isEmpty());
        }

        // A 401 in any other form than the server's error object (a filter's plain text,
        // nothing, a block page): the session stays, and what came is named with the host.
        const std::pair<Reply, QString> foreign[] = {
            {Reply{401, "Forbidden by policy", "text/plain"},
             "account not refreshed: the service 127.0.0.1 answered what cannot be read (401: plain text)"},
            {Reply{401, ""}, "account not refreshed: the service 127.0.0.1 answered what cannot be read (401: nothing)"},
            {Reply{401, R"({"detail":"no"})"},
             "account not refreshed: the service 127.0.0.1 answered what cannot be read (401: JSON without an error)"},
            {Reply{401, "<html><body>Blocked</body></html>", "text/html"},
             "account not refreshed: the service 127.0.0.1 answered 401 with a web page, not its answer (a page of "
             "the network may be in the way)"},
        };
        for (const auto& [reply, line] : foreign) {
            fake->onMe(reply);
            logged.clear();
            reported.clear();
            runTask(account->refresh());
            QCOMPARE(account->token(), std::optional<QString>("t1"));
            QCOMPARE(store->read(), std::optional<QString>("t1"));
            QVERIFY(account->info());
            // Compares the whole list, so each foreign reply has to produce exactly this one line.
            QCOMPARE(logged, QStringList{line});
            QVERIFY(reported.isEmpty());
        }

        // The server's own 401: the session ended on the server.
        fake->onMe(Reply{401, R"({"error":"session expired"})"});
        // Drops earlier entries so that the final comparison sees just what the end of the session
        // reports.
        reported.clear();
        runTask(account->refresh());
        QVERIFY(!account->signedIn());
        QVERIFY(!account->info());
        QVERIFY(!account->provider());
        QCOMPARE(store->read(), std::nullopt);
        QVERIFY(logged.contains("session ended on the server"));
        QCOMPARE(reported, QStringList({"signedOut expired", "changed"}));
    }

    void signingOut() {
        startSignedIn();
        // Signing out must not depend on the server: the request gets no answer in time, and the
        // session still ends locally.
        fake->onLogout(Reply{200, "", "application/json", {}, 2500});  // no answer in time
        account->signIn(ASignInWith::google);
        // Leaves a failed phase behind while the account stays signed in, for the check after
        // signing out.
        account->handleCallback(callback("state=" + openedState() + "&error=denied"));
        test::drainEvents();
        runTask(account->signOut());
        QVERIFY(!account->signedIn());
        QCOMPARE(store->read(), std::nullopt);
        QVERIFY(logged.contains("signed out"));
        QCOMPARE(reported, QStringList({"signedOut user", "changed"}));
        // Signing out leaves a failed attempt's message.
        QCOMPARE(account->phase(), AccountPhase::failed(denied));
        // The request still carries the token of the session being ended, although it is gone from
        // the store afterwards.
        QCOMPARE(fake->http.requests("POST", "/auth/logout").at(0).header("authorization"), std::string("Bearer t1"));

        // Signed out already: only the local steps, nothing sent.
        fake->http.clearRequests();
        runTask(account->signOut());
        QVERIFY(fake->http.requests().empty());
        // The second sign-out logs its line as well, which makes two in this test.
        QCOMPARE(logged.count("signed out"), 2);
    }

    void deleting() {
        // Without a session there is nothing to delete: the result is false and no request goes
        // out.
        QCOMPARE(runTask(account->deleteAccount()), false);
        QVERIFY(fake->http.requests().empty());

        startSignedIn();
        for (const Reply& r : {Reply{500, ""}, Reply{200, "", "application/json", {}, 2500}}) {
            fake->onDelete(r);
            QCOMPARE(runTask(account->deleteAccount()), false);
            QVERIFY(account->signedIn());
            // The filter would also match "account not deleted", so a server error or a time-out
            // has to pass without a line of either kind.
            QVERIFY(logged.filter("deleted").isEmpty());
        }
        // A 401 that is not the server's own deletes nothing it could vouch for.
        for (const Reply& r : {Reply{401, "Forbidden by policy", "text/plain"}, Reply{401, ""}}) {
            fake->onDelete(r);
            logged.clear();
            QCOMPARE(runTask(account->deleteAccount()), false);
            QVERIFY(account->signedIn());
            QCOMPARE(store->read(), std::optional<QString>("t1"));
            QVERIFY(logged.filter("account deleted").isEmpty());
            // The text looked for stops after "401: ", so it fits both replies, whose lines end
            // differently.
            QCOMPARE(logged.filter("account not deleted: the service 127.0.0.1 answered what cannot be read (401: ").size(),
                     1);
        }
        // The server itself says that the account does not exist, which is what deletion was to
        // achieve. It counts as success and ends the local session.
        fake->onDelete(Reply{401, R"({"error":"no such account"})"});
        QCOMPARE(runTask(account->deleteAccount()), true);
        QVERIFY(!account->signedIn());
        QCOMPARE(store->read(), std::nullopt);
        QVERIFY(logged.contains("account deleted"));
        // The list was not cleared in this test, so it also shows that the failed attempts above
        // reported nothing.
        QCOMPARE(reported, QStringList({"signedOut deleted", "changed"}));
    }

    // A reply that comes back after the session changed speaks of a session that is gone:
    // it must neither end nor re-identify the new one.
    void lateRepliesActOnlyOnTheirOwnSession() {
        startSignedIn("old");
        // Held for 400 ms, which leaves time to sign out and in again before the answer to the old
        // session arrives.
        fake->onMe(Reply{401, R"({"error":"session expired"})", "application/json", {}, 400});
        bool done = false;
        auto first = refreshInBackground(account.get(), &done);
        // Waits for the request to reach the server, so that it belongs to the session "old"
        // before that session is ended.
        QVERIFY(waitUntil([&] { return !fake->http.requests("GET", "/me").empty(); }));
        runTask(account->signOut());
        fake->onExchange(Reply{200, FakeAccountServer::exchangeReply("new", FakeAccountServer::record("active"))});
        signIn(ASignInWith::github);
        QCOMPARE(account->token(), std::optional<QString>("new"));
        // Only when the background refresh has ended has the late 401 been handled, so the token
        // is compared once more after this.
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(account->token(), std::optional<QString>("new"));
        QCOMPARE(store->read(), std::optional<QString>("new"));
        QVERIFY(!logged.contains("session ended on the server"));

        // A late success does not bring the record back to a signed-out user.
        fake->onMe(Reply{200, FakeAccountServer::record("waiting"), "application/json", {}, 400});
        done = false;
        auto again = refreshInBackground(account.get(), &done);
        // Two, because the request of the first part is still counted.
        QVERIFY(waitUntil([&] { return fake->http.requests("GET", "/me").size() == 2; }));
        fake->onLogout(Reply{200, ""});
        runTask(account->signOut());
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!account->info());
        // Covers both refreshes of this test: neither the late 401 nor the late success may report
        // one.
        QVERIFY(reported.filter("refreshed").isEmpty());

        // A deletion answered after a new sign-in leaves the new session in place.
        startSignedIn("first");
        fake->onDelete(Reply{200, "", "application/json", {}, 400});
        std::optional<bool> deleted;
        auto deletion = deleteInBackground(account.get(), &deleted);
        QVERIFY(waitUntil([&] { return !fake->http.requests("DELETE", "/me").empty(); }));
        runTask(account->signOut());
        fake->onExchange(Reply{200, FakeAccountServer::exchangeReply("second", FakeAccountServer::record("active"))});
        signIn();
        QVERIFY(waitUntil([&] { return deleted.has_value(); }));
        // The deletion itself succeeded and says so, but it was the session "first" that it
        // concerned; "second" stays in the account and in the store.
        QCOMPARE(*deleted, true);
        QCOMPARE(account->token(), std::optional<QString>("second"));
        QCOMPARE(store->read(), std::optional<QString>("second"));
    }
};

VELMO_TEST_CLASS(VelmoAccountTest)
#include "VelmoAccountTest.moc"
