/*
 * Runs the sign-in buttons, sheet, card and account page as real QML against a fake account
 * server. Each test starts from the objects init() builds; the QML is handed no account and works
 * with the one given to VelmoAccount::useShared, so makeAccount() has to come before the View. A
 * sign-in goes through signIn(), which opens a URL that the opener records; the test takes the
 * state from that URL and feeds it back through handleCallback(), after which the server exchange
 * finishes asynchronously. Tests therefore wait for a phase, a text or a request before checking
 * what follows from it.
 */
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>
#include <memory>

#include "AccountTestUtil.h"
#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "design/TextScale.h"
#include "design/ViewHarness.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/FakeAccountServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeAccountServer;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

// One piece of QML with Velmo.Design and Velmo.Account, shown offscreen.
class View : public test::ViewHarness {
public:
    // The comma expression registers the types before the base constructor runs, since that
    // constructor receives the import of Velmo.Account along with the body. A call in this
    // constructor's own body would come too late.
    explicit View(const QString& body, QSize size = QSize(460, 700))
        : ViewHarness((registerAccountTypes(), body), size, QStringLiteral("import Velmo.Account\n")) {}

    // A missing item gives a text that names it, so a comparison fails with a readable message
    // instead of a null dereference.
    QString text(const QString& name) const {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // False both for a hidden item and for one that does not exist, so a negated check holds in
    // either case.
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // The label of the provider button `name`.
    QString label(const QString& name) const {
        // Every provider button has a child called signInLabel, so the search starts from the
        // button and not from the root.
        QQuickItem* button = find(name);
        return button ? button->findChild<QQuickItem*>("signInLabel")->property("text").toString() : QString();
    }
    // Clicks `name`, looked for inside `within` when given.
    void click(const QString& name, const QString& within = {}) {
        // Both alerts on the page use the same names for their buttons, so those clicks need
        // `within` to reach the right one. The item named by `within` must exist.
        QQuickItem* item = within.isEmpty() ? find(name) : find(within)->findChild<QQuickItem*>(name);
        // A failure here returns from click() only; the calling test goes on to its next
        // statement.
        QVERIFY2(item, qPrintable(name));
        // Comes before centreOf(), so that the position is read from the settled layout.
        settle();
        QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(item));
    }
};

// In points: a font whose size is set in pixels would report -1 here.
double sizeOf(QQuickItem* text) { return text->property("font").value<QFont>().pointSizeF(); }

}  // namespace

class AccountViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAccountServer> fake;
    // SessionStore::install() gets a plain pointer to this, so ownership stays here and cleanup()
    // has to uninstall it.
    std::unique_ptr<MemoryTokenStore> store;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScopedRecordingUrlOpener> opener;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<UserDefaults> defaults;
    // Declared last and so destroyed first, ahead of the clock and defaults it was given as plain
    // pointers.
    std::unique_ptr<VelmoAccount> account;

    // With `load` true the account starts from the token in the installed store, so tests that
    // begin signed in save "t0" first and then call this again, replacing the signed-out account
    // from init(). Server and clock are set before the account is shared, so no QML meets it
    // without them.
    void makeAccount(bool load) {
        account = std::make_unique<VelmoAccount>(load, defaults.get());
        account->server = test::quickServer(fake->base());
        account->clock = clock.get();
        VelmoAccount::useShared(account.get());
    }
    // The state of the latest attempt. Needs a signIn() before it, as last() must not be called on
    // an empty list.
    QString openedState() const { return QUrlQuery((*opener)->opened.last()).queryItemValue("state"); }
    // Answers the latest attempt with a code and waits until it is over. The wait ends on failure
    // as well as on success, so callers check the outcome themselves.
    void completeSignIn() {
        QVERIFY(account->handleCallback(QUrl("velmo://auth?state=" + openedState() + "&code=c1")));
        QVERIFY(waitUntil([&] { return !account->phase().isSigningIn(); }));
    }

private slots:
    void init() {
        fake = std::make_unique<FakeAccountServer>();
        // A successful exchange yields the token "t1" and a record with 5.77 of 10 spent, which
        // the page shows as 42% left. The reply for /me carries the same record, so a refresh does
        // not change the figures unless a test sets another reply.
        fake->onExchange(Reply{200, FakeAccountServer::exchangeReply("t1", FakeAccountServer::record("active", 5.77, 10))});
        fake->onMe(Reply{200, FakeAccountServer::record("active", 5.77, 10)});
        store = std::make_unique<MemoryTokenStore>();
        // Installed before makeAccount(), so that an account that loads its session finds this
        // store.
        SessionStore::install(store.get());
        // Mid-February, so the next reset is 1 March at midnight UTC, the date the page test
        // expects.
        clock = std::make_unique<VirtualClock>(QDateTime(QDate(2026, 2, 14), QTime(10, 0), Qt::UTC));
        opener = std::make_unique<ScopedRecordingUrlOpener>();
        dir = std::make_unique<QTemporaryDir>();
        // Kept in the test's own temporary directory, so no setting carries over from one test to
        // the next or touches the user's own.
        defaults = std::make_unique<UserDefaults>(dir->filePath("defaults.json"));
        makeAccount(false);
    }
    // Runs after each test, also a failed one. The account is unshared before it is destroyed, and
    // the store is uninstalled while it still exists, so no global pointer outlives its object.
    void cleanup() {
        VelmoAccount::useShared(nullptr);
        account.reset();
        SessionStore::install(nullptr);
        opener.reset();
        // Detaches the text scale from this test's defaults, which the next init() replaces.
        TextScale::create(nullptr, nullptr)->follow(nullptr);
    }

    void buttonsFollowTheAttempt() {
        View v("SignInButtons { width: 340 }");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // No attempt yet: `tried` is google, but nothing reads "로그인 중…".
        QCOMPARE(v.label("signInGoogle"), QString("Google로 계속하기"));
        QCOMPARE(v.label("signInGitHub"), QString("GitHub"));
        QCOMPARE(v.label("signInApple"), QString("Apple"));
        QCOMPARE(v.text("signInOr"), QString("또는"));
        QCOMPARE(v.find("signInGoogle")->height(), 46.0);
        QCOMPARE(v.find("signInGitHub")->width(), v.find("signInApple")->width());

        v.click("signInGitHub");
        QVERIFY(account->phase().isSigningIn());
        QCOMPARE(account->tried(), ASignInWith::github);
        QCOMPARE(v.label("signInGitHub"), QString("로그인 중…"));
        QCOMPARE(v.label("signInGoogle"), QString("Google로 계속하기"));
        QCOMPARE(v.label("signInApple"), QString("Apple"));
        // All three are disabled during an attempt, though only the clicked one changes its label.
        for (const char* name : {"signInGoogle", "signInGitHub", "signInApple"})
            QVERIFY(!v.find(name)->isEnabled());
        // A click on a disabled button must not start a second attempt: the count of opened URLs
        // stays at 1.
        v.click("signInGoogle");
        QCOMPARE((*opener)->opened.size(), 1);

        // A failed attempt enables every button again, with the usual labels.
        QVERIFY(account->handleCallback(QUrl("velmo://auth?state=" + openedState() + "&error=denied")));
        QVERIFY(waitUntil([&] { return account->phase().isFailed(); }));
        QVERIFY(v.find("signInGoogle")->isEnabled());
        QCOMPARE(v.label("signInGitHub"), QString("GitHub"));
    }

    void sheetTitlesByAsk_data() {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("card") << "card" << "Velmo에 로그인해요" << "로그인하면 바로 회의를 듣고 답할 수 있어요.";
        QTest::newRow("meeting") << "meeting" << "로그인하고 회의를 시작해요"
                                 << "Velmo가 회의를 듣고 답하려면 로그인이 필요해요.\n로그인하면 바로 이어서 시작해요.";
        QTest::newRow("ask") << "ask" << "로그인하고 물어봐요"
                             << "Velmo가 답하려면 로그인이 필요해요.\n로그인하면 바로 이어서 물어볼 수 있어요.";
    }
    void sheetTitlesByAsk() {
        QFETCH(QString, ask);
        QFETCH(QString, title);
        QFETCH(QString, explanation);
        View v(QStringLiteral("SignInSheet { ask: \"%1\" }").arg(ask));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.text("signInSheetTitle"), title);
        QCOMPARE(v.text("signInSheetExplanation"), explanation);
        QCOMPARE(v.text("signInSheetNote"), QString("이름과 이메일만 받아요. 회의 내용은 서버에 남기지 않아요."));
        QCOMPARE(v.find("signInSheetCard")->width(), 400.0);
        QVERIFY(!v.shows("signInSheetFailure"));
        // The explanations for "meeting" and "ask" contain one line break, the one for "card"
        // none. Matching line counts show that no sentence wraps within the card's width of 400.
        const int lines = v.find("signInSheetExplanation")->property("lineCount").toInt();
        QCOMPARE(lines, ask == "card" ? 1 : 2);
    }

    void theSheetEndsOnATokenOrWhenDeclined() {
        // The handler assigns a new array each time instead of pushing onto the old one, as only
        // an assignment notifies QML of a change. The list keeps every answer in order, so a
        // repeated or missing one shows up.
        View v(R"(
            property var answers: []
            SignInSheet { ask: "meeting"; onDone: (ok) => root.answers = root.answers.concat([ok]) })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const auto answers = [&] { return v.root()->property("answers").toList(); };

        // "나중에" without an attempt only declines.
        v.click("signInSheetLater");
        QCOMPARE(answers(), QVariantList({false}));
        QCOMPARE(account->phase(), AccountPhase::idle());

        // "나중에" during an attempt ends it first.
        account->signIn(ASignInWith::google);
        v.click("signInSheetLater");
        QCOMPARE(account->phase(), AccountPhase::idle());
        QCOMPARE(answers(), QVariantList({false, false}));

        // A failure shows its message and stays after "나중에".
        account->signIn(ASignInWith::github);
        QVERIFY(account->handleCallback(QUrl("velmo://auth?state=" + openedState() + "&error=denied")));
        QVERIFY(waitUntil([&] { return account->phase().isFailed(); }));
        QVERIFY(v.shows("signInSheetFailure"));
        // The callback's error decides the message: "denied" reads as a choice not to sign in,
        // while "server_error" in the page test asks the user to try again.
        QCOMPARE(v.text("signInSheetFailure"), QString("로그인하지 않았어요."));
        v.click("signInSheetLater");
        // Declining resets a running attempt to idle but leaves a finished failure as it is.
        QCOMPARE(account->phase(), AccountPhase::failed("로그인하지 않았어요."));

        // Only the arrival of a token completes the sheet, wherever the attempt began.
        account->signIn(ASignInWith::google);
        completeSignIn();
        // Three refusals, made while idle, during an attempt and after a failure, then the one
        // success.
        QCOMPARE(answers(), QVariantList({false, false, false, true}));
        test::runTask(account->signOut());
        // Signing out changes the token too, but must not make the sheet answer a second time.
        QCOMPARE(answers().size(), 4);
    }

    void aSheetOpenedSignedInWaitsForANewSession() {
        store->save("t0");
        makeAccount(true);
        View v(R"(
            property var answers: []
            SignInSheet { onDone: (ok) => root.answers = root.answers.concat([ok]) })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // Gives a queued answer the chance to arrive; without this the empty list would prove
        // little. A sheet that took the existing token for a new one would close at once.
        test::drainEvents();
        QCOMPARE(v.root()->property("answers").toList().size(), 0);
    }

    void labelsKeepTheirSizeWhileTheSheetGrows() {
        // Keyed by text scale, so both passes can be compared once their views are gone.
        std::map<double, std::array<double, 3>> sizes;  // label, "또는", title
        for (double scale : {1.0, 1.6}) {
            // The scale is stored and followed before the View is built, so the sheet is laid out
            // at that size from the start.
            defaults->set(TextScale::key, scale);
            TextScale::create(nullptr, nullptr)->follow(defaults.get());
            View v("SignInSheet {}");
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            sizes[scale] = {sizeOf(v.find("signInGoogle")->findChild<QQuickItem*>("signInLabel")),
                            sizeOf(v.find("signInOr")), sizeOf(v.find("signInSheetTitle"))};
        }
        // The button labels and the "또는" between them ignore the scale, hence the exact
        // comparison. The title has to grow by the full factor of 1.6, give or take 0.01 for
        // rounding.
        QCOMPARE(sizes[1.6][0], sizes[1.0][0]);
        QCOMPARE(sizes[1.6][1], sizes[1.0][1]);
        QVERIFY(qAbs(sizes[1.6][2] / sizes[1.0][2] - 1.6) < 0.01);
    }

    // The card only emits signals and leaves the action to its host. The two counters show that
    // each button raises its own signal exactly once.
    void theCardAsksForASignIn() {
        View v(R"(
            property int signIns: 0
            property int settings: 0
            SignInCard { width: 260; onSignIn: root.signIns++; onSettings: root.settings++ })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        v.click("signInCardButton");
        v.click("signInCardSettings");
        QCOMPARE(v.root()->property("signIns").toInt(), 1);
        QCOMPARE(v.root()->property("settings").toInt(), 1);
    }

    void thePageInEachState() {
        // Meeting time and answer count are handed in from outside, so the summary line can be
        // filled while signed out.
        View v(R"(AccountPage { objectName: "page"; width: 440; meetingTime: "1시간 2분"; answers: 7; timeZone: "Asia/Seoul" })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // Signed out.
        QCOMPARE(v.text("accountSubtitle"), QString("로그인하지 않았어요"));
        QVERIFY(v.shows("signInSection"));
        QVERIFY(!v.shows("approvalSection"));
        QVERIFY(!v.shows("accountSection"));
        QVERIFY(!v.shows("usageMeter"));
        QCOMPARE(v.find("usageSection")->property("desc").toString(), QString("이 컴퓨터에 남은 회의 기록으로 계산했어요."));
        QCOMPARE(v.text("usageSummary"), QString("이번 달 회의 1시간 2분 · Velmo가 7번 답했어요"));
        QVERIFY(!v.shows("accountFailure"));

        // A failed attempt shows its message above the buttons.
        account->signIn(ASignInWith::google);
        QVERIFY(account->handleCallback(QUrl("velmo://auth?state=" + openedState() + "&error=server_error")));
        QVERIFY(waitUntil([&] { return account->phase().isFailed(); }));
        QVERIFY(v.shows("accountFailure"));
        QCOMPARE(v.text("accountFailure"), QString("로그인하지 못했어요. 다시 시도해 주세요."));

        // Signed in with a record: usage, reset day in the user's zone, the account section.
        account->signIn(ASignInWith::google);
        completeSignIn();
        QCOMPARE(v.text("accountName"), QString("김미나"));
        QCOMPARE(v.text("accountSubtitle"), QString("Google 계정으로 로그인했어요 · mina@example.com"));
        QVERIFY(!v.shows("signInSection"));
        QVERIFY(!v.shows("approvalSection"));
        QVERIFY(v.shows("accountSection"));
        QCOMPARE(v.text("usagePercent"), QString("42% 남음"));
        // The reset instant is 1 March 00:00 UTC, which is 09:00 that day in Seoul.
        QCOMPARE(v.text("usageReset"), QString("3월 1일에 사용량이 초기화돼요"));
        QCOMPARE(v.find("usageSection")->property("desc").toString(), QString("베타 기간에는 Velmo가 비용을 내요."));
        // The meter gets the unrounded fraction, 1 - 5.77 / 10, and not the 42 of the text. The
        // tolerance allows for floating-point error.
        QVERIFY(qAbs(v.find("usageMeter")->property("value").toDouble() - 0.423) < 1e-9);
        // Changing the zone alone must renew the text: the same instant is still 28 February in
        // Los Angeles.
        v.find("page")->setProperty("timeZone", "America/Los_Angeles");
        QCOMPARE(v.text("usageReset"), QString("2월 28일에 사용량이 초기화돼요"));

        // Waiting for approval: "다시 확인" brings the approval in without a restart.
        fake->onMe(Reply{200, FakeAccountServer::record("waiting", 0, 10)});
        test::runTask(account->refresh());
        QVERIFY(v.shows("approvalSection"));
        fake->onMe(Reply{200, FakeAccountServer::record("active", 0, 10)});
        // The server's reply was switched to "active" beforehand, so the section can only go once
        // the click has fetched the record again.
        v.click("recheckButton");
        QVERIFY(waitUntil([&] { return !v.shows("approvalSection"); }));
        QCOMPARE(v.text("usagePercent"), QString("100% 남음"));
    }

    void thePageBeforeTheFirstRefresh() {
        store->save("t0");
        makeAccount(true);
        // Set before the View exists, because the page asks for the record as soon as it appears.
        // With this error the account has a token but no record: it counts as signed in, names
        // Google for want of a provider, and shows no usage meter.
        fake->onMe(Reply{500, ""});
        View v(R"(AccountPage { objectName: "page"; width: 440 })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.text("accountSubtitle"), QString("Google 계정으로 로그인했어요"));
        QVERIFY(!v.shows("signInSection"));
        QVERIFY(v.shows("accountSection"));
        QVERIFY(!v.shows("usageMeter"));
        QCOMPARE(v.text("usageSummary"), QString("이번 달 회의 0분 · Velmo가 0번 답했어요"));
        // The page asked for the record as it came into view.
        QVERIFY(waitUntil([&] { return !fake->http.requests("GET", "/me").empty(); }));
    }

    void confirmations() {
        store->save("t0");
        makeAccount(true);
        View v(R"(AccountPage { objectName: "page"; width: 440 })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));

        // "취소" changes nothing.
        v.click("signOutButton");
        QVERIFY(v.shows("signOutAlert"));
        QCOMPARE(v.find("signOutAlert")->findChild<QQuickItem*>("alertTitle")->property("text").toString(),
                 QString("로그아웃할까요?"));
        v.click("alertCancel", "signOutAlert");
        QVERIFY(!v.shows("signOutAlert"));
        QVERIFY(account->signedIn());

        // "삭제" that fails keeps the account and says so on the row: without a connection (or
        // with the server's error), to check it; when a filter's 401 (plain text, or nothing)
        // came in the server's place, who answered what, as the connection worked.
        const struct {
            Reply reply;
            QString said;
        } failures[] = {
            // Each says something else than the one before, so that each is waited for.
            {Reply{401, "Forbidden by policy", "text/plain"},
             "계정을 지우지 못했어요. Velmo 서버(127.0.0.1)의 답을 읽을 수 없어요 (401)."},
            {Reply{500, ""}, "계정을 지우지 못했어요. 인터넷 연결을 확인하고 다시 해 주세요."},
            {Reply{401, ""}, "계정을 지우지 못했어요. Velmo 서버(127.0.0.1)의 답을 읽을 수 없어요 (401)."},
        };
        // Requests are cleared in each round; otherwise the wait for DELETE would be met at once
        // by the request of the round before.
        for (const auto& failure : failures) {
            fake->http.clearRequests();
            fake->onDelete(failure.reply);
            v.click("deleteRow");
            QVERIFY(v.shows("deleteAlert"));
            QCOMPARE(v.find("deleteAlert")->findChild<QQuickItem*>("alertMessage")->property("text").toString(),
                     QString("Velmo 서버의 계정과 사용 기록이 지워지고 되돌릴 수 없어요."));
            v.click("alertDestructive", "deleteAlert");
            QVERIFY(waitUntil([&] { return !fake->http.requests("DELETE", "/me").empty(); }));
            // The request reaching the server does not mean its answer has been handled, so this
            // waits for the resulting text on the page's model.
            QVERIFY(waitUntil([&] {
                return v.find("page")->property("model").value<QObject*>()->property("deletionDesc").toString() ==
                       failure.said;
            }));
            // Even a 401 must not end the session here, as it did not come from the account server
            // in a form it can be read.
            QVERIFY(account->signedIn());
            QVERIFY(!v.shows("deleteAlert"));
        }

        // "로그아웃" ends the session; the account section goes with it.
        v.click("signOutButton");
        v.click("alertDestructive", "signOutAlert");
        QVERIFY(waitUntil([&] { return !account->signedIn(); }));
        QVERIFY(!v.shows("accountSection"));
        QVERIFY(v.shows("signInSection"));
    }

    // A wheel turned over an open alert leaves what lies under it where it was.
    void anAlertHoldsTheWheel() {
        View v(R"(Item {
            id: box
            width: 460
            height: 700
            Flickable { objectName: "under"; anchors.fill: parent; contentHeight: 3000 }
            ConfirmAlert { objectName: "alert"; host: box; title: "로그아웃할까요?"; destructiveLabel: "로그아웃" }
        })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QQuickItem* under = v.find("under");
        const auto turn = [&v] {
            // As a wheel's turns arrive here: one scroll gesture.
            const QPoint at(20, 600);
            for (int i = 0; i < 3; ++i) {
                // An angle delta of 120 is one notch of an ordinary wheel, negative to scroll
                // down. The first event begins the gesture and the other two continue it.
                QWheelEvent e(at, v.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate, false);
                QCoreApplication::sendEvent(v.window(), &e);
            }
        };
        turn();
        // Shows first that these events do scroll the list when no alert is open; without this,
        // the later check for 0 could pass because the wheel never worked.
        QTRY_VERIFY(under->property("contentY").toDouble() > 10);
        under->setProperty("contentY", 0);
        v.find("alert")->setProperty("shown", true);
        v.settle();
        turn();
        // There is no signal to wait for when nothing should happen, so a fixed pause gives a
        // wrong scroll time to show.
        QTest::qWait(100);
        QCOMPARE(under->property("contentY").toDouble(), 0.0);
    }

    void deletionOutlivingThePageLeavesItAlone() {
        store->save("t0");
        makeAccount(true);
        fake->onDelete(Reply{200, "", "application/json", {}, 300});
        {
            // The inner block destroys the page once the DELETE has reached the server, without
            // waiting for the answer to be handled.
            View v(R"(AccountPage { objectName: "page"; width: 440 })");
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            v.click("deleteRow");
            v.click("alertDestructive", "deleteAlert");
            QVERIFY(waitUntil([&] { return !fake->http.requests("DELETE", "/me").empty(); }));
        }
        // The deletion belongs to the account and not to the page, so it still has to end the
        // session, and handling the answer must not reach into the destroyed page.
        QVERIFY(waitUntil([&] { return !account->signedIn(); }));
    }
};

VELMO_TEST_CLASS(AccountViewTest)
#include "AccountViewTest.moc"
