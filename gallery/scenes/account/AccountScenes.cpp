// The sign-in sheet, the card and the account page in each of their states, driven by a
// real account object against the fake account server.
#include <QUrlQuery>
#include <memory>

#include "Scene.h"
#include "SceneContext.h"
#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "platform/Clock.h"
#include "platform/UrlOpener.h"
#include "support/FakeAccountServer.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace account_scenes {

using test::FakeAccountServer;
using Reply = test::FakeHttpServer::Reply;

// Scene files are named by their bare file name and looked up in the resources, so a QML file
// added to the folder must be in the resource list too.
QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/account/") + QString::fromLatin1(file)); }

// Everything a scene's account stands on: the fake server, a session store in memory,
// a recording browser and a clock in mid-February.
struct Stage {
    FakeAccountServer server;
    MemoryTokenStore store;
    RecordingUrlOpener opener;
    VirtualClock clock{QDateTime(QDate(2026, 2, 14), QTime(10, 0), Qt::UTC)};
    // Holds the account by pointer so that the destructor can end it at a chosen moment; `account`
    // below points at the same object and is null until stage() has made it.
    std::unique_ptr<VelmoAccount> owned;
    VelmoAccount* account = nullptr;

    // The account goes first: it still holds the clock, and the seams point here.
    ~Stage() {
        // Taken back before the account is destroyed, so that the shared pointer never names a
        // dead object.
        VelmoAccount::useShared(nullptr);
        owned.reset();
        // Both seams point at members of this struct, so they are cleared here, while those
        // members still exist.
        UrlOpener::install(nullptr);
        SessionStore::install(nullptr);
    }
};

// The same record answers the sign-in exchange and the later look at the account, so a scene shows
// one set of numbers whichever request brings them. The reference stays good as long as the
// context keeps the stage.
Stage& stage(SceneContext& c, const std::string& record = FakeAccountServer::record("active", 5.77, 10),
             bool signedInAtLaunch = false) {
    registerAccountTypes();
    auto* s = c.keep(std::make_shared<Stage>());
    s->server.onExchange(Reply{200, FakeAccountServer::exchangeReply("session-1", record)});
    s->server.onMe(Reply{200, record});
    // The store, with its session if there is one, stands before the account is constructed, since
    // the account is told in its constructor whether it starts signed in.
    SessionStore::install(&s->store);
    UrlOpener::install(&s->opener);
    if (signedInAtLaunch)
        s->store.save(QStringLiteral("session-0"));
    s->owned = std::make_unique<VelmoAccount>(signedInAtLaunch);
    s->account = s->owned.get();
    // The server and the clock are put in after construction but before useShared(), so whoever
    // asks for the shared account finds one that already talks to the fakes.
    s->account->server = AccountServer(s->server.base());
    s->account->clock = &s->clock;
    VelmoAccount::useShared(s->account);
    return *s;
}

// Reads the state out of the last address handed to the browser. A sign-in must have opened one
// first: last() on an empty list is not allowed.
QString openedState(const Stage& s) {
    return QUrlQuery(s.opener.opened.last()).queryItemValue(QStringLiteral("state"));
}

// A sign-in through the browser's callback, waited for.
void signIn(Stage& s, ASignInWith provider) {
    // The address has to be recorded by the time this call returns, because the next line echoes
    // its state back in the callback.
    s.account->signIn(provider);
    s.account->handleCallback(QUrl(QStringLiteral("velmo://auth?state=") + openedState(s) + QStringLiteral("&code=c1")));
    // Both conditions are needed: the scene should show the settled account, not one that is
    // signed in while its phase still says signing in.
    test::waitUntil([&] { return s.account->signedIn() && !s.account->phase().isSigningIn(); });
}

// A sign-in the callback fails with the general message.
void failSignIn(Stage& s) {
    s.account->signIn(ASignInWith::google);
    // The callback carries the right state but an error in place of a code, so the attempt ends in
    // the failed phase.
    s.account->handleCallback(QUrl(QStringLiteral("velmo://auth?state=") + openedState(s) + QStringLiteral("&error=server")));
    test::waitUntil([&] { return s.account->phase().isFailed(); });
}

// The set-up runs after this function has returned, so it copies `drive` and the pointer `ask`;
// what `ask` points at must outlive the scene, as a string literal does.
Scene sheet(const char* name, const char* ask, std::function<void(Stage&)> drive = {}) {
    return Scene{QStringLiteral("account/") + QString::fromLatin1(name), qml("SheetScene.qml"), QSize(480, 560),
                 [ask, drive](SceneContext& c) {
                     Stage& s = stage(c);
                     // Scenes that show the sheet untouched pass no drive, and calling an empty
                     // std::function would throw.
                     if (drive)
                         drive(s);
                     c.properties().insert(QStringLiteral("ask"), QString::fromLatin1(ask));
                 }};
}

// Unlike in sheet(), `drive` is called without a check, so a page that needs no driving passes an
// empty lambda. The stage has the default record; a page with another record builds its Scene
// itself.
Scene page(const char* name, const char* variant, std::function<void(Stage&)> drive, QSize size = QSize(560, 860)) {
    return Scene{QStringLiteral("account/") + QString::fromLatin1(name), qml("PageScene.qml"), size,
                 [variant, drive](SceneContext& c) {
                     drive(stage(c));
                     c.properties().insert(QStringLiteral("variant"), QString::fromLatin1(variant));
                 }};
}

const SceneRegistrar sheetCard(sheet("sign-in-sheet-card", "card"));
const SceneRegistrar sheetMeeting(sheet("sign-in-sheet-meeting", "meeting"));
const SceneRegistrar sheetAsk(sheet("sign-in-sheet-ask", "ask"));
// The sign-in is started and no callback follows, which leaves the account signing in for as long
// as the scene is shown.
const SceneRegistrar sheetSigningIn(sheet("sign-in-sheet-signing-in-github", "card",
                                          [](Stage& s) { s.account->signIn(ASignInWith::github); }));
const SceneRegistrar sheetFailed(sheet("sign-in-sheet-failed", "meeting", failSignIn));
// The desktop did not open the browser: the sign-in page's address is offered to copy.
const SceneRegistrar sheetNotOpened(sheet("sign-in-sheet-not-opened", "meeting", [](Stage& s) {
    // Set before the sign-in, which asks the opener straight away.
    s.opener.openResult = false;
    s.account->signIn(ASignInWith::google);
}));

const SceneRegistrar card(Scene{QStringLiteral("account/sign-in-card"), qml("CardScene.qml"), QSize(280, 150),
                                [](SceneContext& c) { stage(c); }});

const SceneRegistrar signedOut(page("page-signed-out", "", [](Stage&) {}));
const SceneRegistrar signedOutFailed(page("page-signed-out-failed", "", failSignIn));
const SceneRegistrar noRecord(Scene{QStringLiteral("account/page-no-record"), qml("PageScene.qml"), QSize(560, 700),
                                    [](SceneContext& c) {
                                        // The saved session makes the account signed in without
                                        // any exchange, and the exchange is what would have
                                        // brought a record. With the refresh failing as well, the
                                        // page has a session and nothing to show for it.
                                        Stage& s = stage(c, FakeAccountServer::record("active"), true);
                                        // The refresh as the page appears does not get through.
                                        s.server.onMe(Reply{500, ""});
                                    }});
const SceneRegistrar waiting(Scene{QStringLiteral("account/page-waiting"), qml("PageScene.qml"), QSize(560, 860),
                                   [](SceneContext& c) {
                                       // The record is passed to stage() rather than set later,
                                       // because the sign-in itself fetches it.
                                       signIn(stage(c, FakeAccountServer::record("waiting", 0, 10)), ASignInWith::github);
                                   }});
const SceneRegistrar active(page("page-active", "", [](Stage& s) { signIn(s, ASignInWith::google); }));
const SceneRegistrar overLimit(Scene{QStringLiteral("account/page-over-limit"), qml("PageScene.qml"), QSize(560, 760),
                                     [](SceneContext& c) {
                                         // 12.5 used against a limit of 10 puts the account 2.5
                                         // over; the default record, 5.77 of 10, stays under.
                                         signIn(stage(c, FakeAccountServer::record("active", 12.5, 10)), ASignInWith::apple);
                                     }});
const SceneRegistrar deleteFailed(page("page-delete-failed", "delete", [](Stage& s) {
    // Signed in first, since a page without an account has nothing to delete. Only the server's
    // refusal is prepared here; the "delete" variant is handed to the QML scene.
    signIn(s, ASignInWith::google);
    s.server.onDelete(Reply{500, ""});
}));
const SceneRegistrar confirmSignOut(page("page-confirm-sign-out", "confirm-sign-out",
                                         [](Stage& s) { signIn(s, ASignInWith::google); }));
const SceneRegistrar confirmDelete(page("page-confirm-delete", "confirm-delete",
                                        [](Stage& s) { signIn(s, ASignInWith::google); }));

}  // namespace account_scenes
}  // namespace
}  // namespace velmo::gallery
