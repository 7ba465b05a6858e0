// The Linear, Notion and Google Drive tiles, settings cards and pickers in every state,
// driven through the real links and keeper on the test fakes: the stand-in engine's index
// reports, the relay, refusing token endpoints, memory stores and a virtual clock.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "Scene.h"
#include "SceneContext.h"
#include "connectors/views/ConnectorsTypes.h"
#include "support/ConnectorViewsFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace connector_scenes {

using test::ConnectorViewsFixture;
using Reply = ConnectorViewsFixture::Reply;
using Drive = std::function<void(ConnectorViewsFixture&)>;

// Lets the links and the keeper work until `done` holds (a few seconds at most).
void settleUntil(const std::function<bool()>& done) {
    // Real time, not the fixture's virtual clock, so the limit of 5000 ms also ends a wait whose
    // virtual timers never move. Running out is silent: the scene is then shown in whatever state
    // it has reached.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is handled, so a state that already holds costs
    // nothing. It is called again on each pass and may do work of its own, as the "failed" state's
    // does.
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() with a time limit returns as soon as nothing is queued, so without this
        // pause the loop would spin at full speed while it waits for a reply.
        QThread::msleep(2);
    }
}

// The engine's index report with one source's part and, when `step` is given, a running sync.
std::string index(const std::string& source, const std::string& part, const std::string& step = {}) {
    // An empty `step` means an idle engine; any other gives a running sync at 2 of 5.
    const std::string refresh = step.empty() ? R"({"state":"idle"})"
                                             : R"({"state":"running","step":")" + step + R"(","progress":{"done":2,"total":5}})";
    // The chunk count follows the step too: 5000 when idle, 0 while syncing, as in a sync that has
    // indexed nothing yet.
    const std::string chunks = step.empty() ? "5000" : "0";
    // `part` is pasted in as JSON and left out altogether when empty. So index("linear", {},
    // "linear") reports 0 chunks and a running step "linear" but has no "linear" member, while a
    // part with no step gives 5000 chunks, an idle refresh and that member.
    return R"({"chunks":)" + chunks + R"(,"refresh":)" + refresh + (part.empty() ? "" : ",\"" + source + "\":" + part) + "}";
}

// One row for each service, so that states() can be written once and run against all of them. What
// differs between the services belongs here, not in a state.
struct Source {
    // Used in three places that must agree: the member name in the index report, the step name of
    // a sync and the scene's name.
    const char* key;  // "linear", "notion", "gdrive"
    const char* tile;
    const char* card;
    // Looks the link up in the given fixture each time, because every scene has a fixture of its
    // own. The services' own link types are returned as their common base.
    std::function<ConnectorLink*(ConnectorViewsFixture&)> link;
    std::function<void(ConnectorViewsFixture&)> save;
    std::string connected;  // the index part of a connection with 1234 items
    std::string refused;    // the index part that reports the token refused
    std::function<void(ConnectorViewsFixture&)> failNext;  // makes the next connect fail
    std::function<void(ConnectorViewsFixture&)> restore;   // undoes failNext
    std::function<void(ConnectorViewsFixture&)> withhold;  // takes away what connecting needs
};

// Static and const, so the rows stay at one address for the whole run: the scenes registered below
// keep references to them. Linear is made to fail by clearing its client id and Drive by emptying
// its client, and both are given back afterwards. Notion fails through a relay that does not
// answer; the relay stays configured, so there is nothing to undo.
const std::vector<Source>& sources() {
    static const std::vector<Source> all{
        {"linear", "LinearTile", "LinearSettingsCard", [](ConnectorViewsFixture& f) { return f.keeper()->linear(); },
         [](ConnectorViewsFixture& f) { f.saveLinear(); },
         R"({"connected":true,"workspace":"Acme","issues":1234,"fetched_at":"2026-01-05T06:07:00Z"})",
         R"({"connected":true,"workspace":"Acme","refused":true,"issues":1234,"lost_since":"2026-01-04T16:00:00Z"})",
         [](ConnectorViewsFixture& f) { f.keeper()->linear()->api.clientID.clear(); },
         [](ConnectorViewsFixture& f) { f.keeper()->linear()->api.clientID = QStringLiteral("linear-client"); },
         [](ConnectorViewsFixture&) { qunsetenv("VELMO_RELAY_URL"); }},
        {"notion", "NotionTile", "NotionSettingsCard", [](ConnectorViewsFixture& f) { return f.keeper()->notion(); },
         [](ConnectorViewsFixture& f) { f.saveNotion(); }, R"({"connected":true,"workspace":"Acme 위키","pages":1234})",
         R"({"connected":true,"workspace":"Acme 위키","refused":true,"pages":1234})",
         // The relay cannot be reached.
         [](ConnectorViewsFixture&) { qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9"); },
         [](ConnectorViewsFixture&) {}, [](ConnectorViewsFixture&) { qunsetenv("VELMO_RELAY_URL"); }},
        {"gdrive", "GDriveTile", "GDriveSettingsCard", [](ConnectorViewsFixture& f) { return f.keeper()->gdrive(); },
         [](ConnectorViewsFixture& f) { f.saveGDrive(); },
         R"({"connected":true,"account":"minji@acme.co.kr","files":1234,"drives":2,"initial_done":true,"fetched_at":"2026-01-05T06:07:00Z"})",
         R"({"connected":true,"account":"minji@acme.co.kr","refused":true,"files":1234,"lost_since":"2026-01-04T16:00:00Z"})",
         [](ConnectorViewsFixture& f) { f.keeper()->gdrive()->api.client.reset(); },
         [](ConnectorViewsFixture& f) {
             // Filling the client again makes the source connectable, which tells a failed attempt
             // apart from a build that has no client at all.
             f.keeper()->gdrive()->api.client = GDriveClient{QStringLiteral("gdrive-client"), QStringLiteral("gdrive-secret")};
         },
         [](ConnectorViewsFixture& f) { f.keeper()->gdrive()->api.client.reset(); }},
    };
    return all;
}

// One state of one source: how the fixture is driven into it.
struct State {
    // The last part of the scene's name, as in "connectors/linear-tile-waiting".
    const char* name;
    // The source comes as an argument and is not captured, so that one row serves every source.
    std::function<void(const Source&, ConnectorViewsFixture&)> drive;
};

// Kept static for the same reason as sources(). The seven states with three sources, each as tile
// and card, make 42 scenes.
const std::vector<State>& states() {
    static const std::vector<State> all{
        {"off", [](const Source&, ConnectorViewsFixture&) {}},
        {"waiting",
         [](const Source& s, ConnectorViewsFixture& f) {
             // Called by name through the meta-object, so `connect` must stay a slot or an
             // invokable method. A rename would still compile here, and the scene would then run
             // out its wait instead of showing the state.
             QMetaObject::invokeMethod(s.link(f), "connect");
             // The browser's address is waited for as well as the phase, so the picture is not
             // taken between the two.
             settleUntil([&] { return s.link(f)->phase().isWaiting() && !f.opened.isEmpty(); });
         }},
        {"failed",
         [](const Source& s, ConnectorViewsFixture& f) {
             // Spoiled before connecting, so that this very attempt fails.
             s.failNext(f);
             QMetaObject::invokeMethod(s.link(f), "connect");
             // The relay is asked after the poll's first pause.
             settleUntil([&] {
                 // Virtual timers fire only when the clock is moved. Each pass of settleUntil()
                 // moves it 2000 ms if a timer is pending, and an attempt that fails without one
                 // never touches the clock.
                 if (f.clock().pendingTimers() > 0)
                     f.clock().advance(2000);
                 return s.link(f)->phase().isFailed();
             });
             // The build can connect the source again: the failure shows, not the lack.
             s.restore(f);
             // Sent after the restore, so that the last report the keeper sees is an idle engine
             // that knows nothing of this source.
             f.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"}})");
         }},
        {"unavailable", [](const Source& s, ConnectorViewsFixture& f) { s.withhold(f); }},
        {"lost",
         [](const Source& s, ConnectorViewsFixture& f) {
             // The login is saved before the report comes: a source is lost when it has a login
             // and the engine says the token is refused.
             s.save(f);
             // Compared as a std::string because `key` is a char pointer, and == on two pointers
             // would compare addresses, not letters.
             if (std::string(s.key) == "notion")
                 f.saveNotion(QStringLiteral("Acme 위키"), false);  // nothing to renew with
             f.applyIndex(index(s.key, s.refused));
             // The link may take a few turns of the event loop to draw its conclusion from the
             // report, so lost() is waited for.
             settleUntil([&] { return s.link(f)->lost(); });
         }},
        {"syncing",
         [](const Source& s, ConnectorViewsFixture& f) {
             s.save(f);
             // No part is passed, so the report has a running step for the source but no counts
             // yet: the sync is seen before its first result.
             f.applyIndex(index(s.key, {}, s.key));
         }},
        {"connected",
         [](const Source& s, ConnectorViewsFixture& f) {
             s.save(f);
             // An idle report with the source's 1234 items; nothing is waited for, as the report
             // is applied directly.
             f.applyIndex(index(s.key, s.connected));
         }},
    };
    return all;
}

// Nothing runs until the scene is set up, long after this function has returned. `drive` is
// therefore copied, while `view` and `showing` are copied as bare pointers and must point at
// string literals or other text that lasts as long as the program.
Scene scene(const QString& name, const char* view, QSize size, const char* showing, Drive drive) {
    return Scene{name, QUrl(QStringLiteral("qrc:/gallery/scenes/connectors/ConnectorScene.qml")), size,
                 [view, showing, drive](SceneContext& c) {
                     // Done at every set-up, before the QML is loaded, since the QML cannot name a
                     // type that is not registered yet.
                     registerConnectorsTypes();
                     auto* f = c.keep(std::make_shared<ConnectorViewsFixture>());
                     // The fixture reaches its state before the view is given the keeper, so the
                     // view's first frame already shows that state.
                     drive(*f);
                     // Wrapped explicitly as a QObject pointer, the type the QML side takes, and
                     // not as the keeper's own class. The fixture owns the keeper, and the context
                     // keeps the fixture.
                     c.properties().insert(QStringLiteral("keeper"), QVariant::fromValue<QObject*>(f->keeper()));
                     c.properties().insert(QStringLiteral("view"), QString::fromLatin1(view));
                     // Empty for a plain tile or card; "alert", "picker" and "picker-loading" ask
                     // the QML scene for what opens over the card.
                     c.properties().insert(QStringLiteral("showing"), QString::fromLatin1(showing));
                 }};
}

const QSize tileSize(300, 190);
const QSize cardSize(540, 130);
// As wide as the card, 540, but 320 high in place of 130, to leave room for the question that
// opens over it.
const QSize dialogSize(540, 320);
const QSize sheetSize(480, 560);

// Every source in every state, as a tile and as a card.
const bool everyState = [] {
    // Runs while the program's statics are initialised and only registers; no fixture exists yet.
    // Both loops must go by reference: the drives below keep the addresses of `s` and `st`, and a
    // copy made by the loop would be gone by the time a scene is built.
    for (const Source& s : sources())
        for (const State& st : states()) {
            const QString stem = QStringLiteral("connectors/") + QString::fromLatin1(s.key);
            // Shared by the tile and the card, but each of the two scenes calls it on its own
            // fixture.
            const Drive drive = [&s, &st](ConnectorViewsFixture& f) { st.drive(s, f); };
            registerScene(scene(stem + "-tile-" + st.name, s.tile, tileSize, "", drive));
            registerScene(scene(stem + "-card-" + st.name, s.card, cardSize, "", drive));
        }
    // The value means nothing; a variable needs an initialiser, and that is what makes the loop
    // run at start-up.
    return true;
}();

// A connected source with something more to show.
struct Extra {
    // Holds the source and the view as well, as in "linear-teams-list", since these scenes are not
    // made by combining two lists.
    const char* name;
    const char* view;
    QSize size;
    const char* showing;
    Drive drive;
};

// `extra` follows a finished member, so it must be empty or begin with a comma. Passing
// ,"issues":0 gives a connected workspace "Acme" with 0 issues.
std::string linearPart(const std::string& extra) {
    return R"({"connected":true,"workspace":"Acme")" + extra + "}";
}
std::string gdrivePart(const std::string& extra) {
    return R"({"connected":true,"account":"minji@acme.co.kr")" + extra + "}";
}
// The issues add up to 1234 + 87 + 12 + 0 = 1333, the total "linear-teams-list" reports. Keep the
// two in step when a team changes.
const Reply teams{200, R"({"teams":[{"id":"T1","name":"제품","issues":1234},{"id":"T2","name":"디자인","issues":87},)"
                       R"({"id":"T3","name":"운영","issues":12},{"id":"T4","name":"모바일","issues":0}]})"};
// 1234 + 56 + 310 = 1600 files, the total that "gdrive-drives-list" reports.
const Reply drives{200, R"({"drives":[{"id":"D1","name":"마케팅","files":1234},{"id":"D2","name":"법무","files":56},)"
                        R"({"id":"D3","name":"제품 기획","files":310}]})"};

const bool extras = [] {
    // Makes the drive for a source's plain connected state, to put something over it. An unknown
    // key matches no row and leaves the fixture as it was, without an error.
    const auto connected = [](const char* key) {
        return [key](ConnectorViewsFixture& f) {
            for (const Source& s : sources())
                if (std::string(s.key) == key) {
                    s.save(f);
                    f.applyIndex(index(key, s.connected));
                }
        };
    };
    // An ordinary local, unlike the two static lists: each scene copies its drive, and the views
    // and names are literals, so nothing refers to these rows once they are registered.
    const std::vector<Extra> all{
        {"linear-card-fetched", "LinearSettingsCard", cardSize, "",
         [](ConnectorViewsFixture& f) {
             f.saveLinear();
             // A count and an earlier fetch time together with an error: the last sync failed, yet
             // the items fetched before it are still there.
             f.applyIndex(index("linear", linearPart(R"(,"issues":1234,"error_kind":"network","fetched_at":"2026-01-05T06:07:00Z")")));
         }},
        {"gdrive-card-fetched", "GDriveSettingsCard", cardSize, "",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive();
             // The fetch time has a fraction of a second here and none in the Linear scene, so
             // both ways of writing it are shown.
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":1234,"drives":2,"initial_done":true,"error_kind":"busy","fetched_at":"2026-01-05T06:07:00.250Z")")));
         }},
        // A card narrower than its reason, as in the smallest window at a large text size:
        // the reason wraps to be read whole.
        {"notion-card-unavailable-narrow", "NotionSettingsCard", QSize(220, 170), "",
         [](ConnectorViewsFixture& f) {
             for (const Source& s : sources())
                 if (std::string(s.key) == "notion")
                     s.withhold(f);
         }},
        {"linear-card-disconnect", "LinearSettingsCard", dialogSize, "alert", connected("linear")},
        {"notion-card-disconnect", "NotionSettingsCard", dialogSize, "alert", connected("notion")},
        {"gdrive-card-disconnect", "GDriveSettingsCard", dialogSize, "alert", connected("gdrive")},
        {"linear-tile-no-issues", "LinearTile", tileSize, "",
         [](ConnectorViewsFixture& f) {
             f.saveLinear();
             // Connected and idle with a count of 0, which is not the same as having no count, as
             // in "syncing".
             f.applyIndex(index("linear", linearPart(R"(,"issues":0)")));
         }},
        {"notion-tile-first-sync", "NotionTile", tileSize, "",
         [](ConnectorViewsFixture& f) {
             f.saveNotion();
             // Written out because index() always adds progress to a running sync; here the step
             // is known and how far it has got is not.
             f.applyIndex(R"({"chunks":0,"refresh":{"state":"running","step":"notion"}})");
         }},
        {"gdrive-tile-growing", "GDriveTile", tileSize, "",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive();
             // The 1234 files are a count so far: the engine is idle, but the first pass over the
             // drive is not done.
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":1234,"drives":2,"initial_done":false)")));
         }},
        {"linear-teams-loading", "LinearSettingsCard", sheetSize, "picker-loading",
         [](ConnectorViewsFixture& f) {
             f.saveLinear();
             f.applyIndex(index("linear", linearPart(R"(,"issues":1234)")));
             // A copy, since the delay must not reach the other scenes that use `teams`. The
             // answer is held back for 1500 ms, and until then the picker has no list.
             auto slow = teams;
             slow.delayMs = 1500;
             f.setTeams(slow);
         }},
        {"linear-teams-list", "LinearSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             // The ids passed are the teams switched off, here one of the four, so the list shows
             // both positions of the switch.
             f.saveLinear({"T3"});
             f.applyIndex(index("linear", linearPart(R"(,"issues":1333)")));
             f.setTeams(teams);
         }},
        {"linear-teams-none-on", "LinearSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             // All four ids are switched off, and the issue count is 0 to match.
             f.saveLinear({"T1", "T2", "T3", "T4"});
             f.applyIndex(index("linear", linearPart(R"(,"issues":0)")));
             f.setTeams(teams);
         }},
        {"linear-teams-empty", "LinearSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             // No answer is set for the team list, so the picker gets the fixture's own default.
             f.saveLinear();
             f.applyIndex(index("linear", linearPart(R"(,"issues":0)")));
         }},
        {"gdrive-drives-list", "GDriveSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive({"D2"});
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":1600,"drives":3,"initial_done":true)")));
             f.setDrives(drives);
         }},
        {"gdrive-drives-all-off", "GDriveSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive({"D1", "D2", "D3"});
             // With all three shared drives off, 40 files are still counted: the connection has
             // files that do not hang on the list.
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":40,"drives":3,"initial_done":true)")));
             f.setDrives(drives);
         }},
        {"gdrive-drives-empty", "GDriveSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive();
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":40,"drives":1,"initial_done":true)")));
         }},
        {"gdrive-drives-failed", "GDriveSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             f.saveGDrive();
             f.applyIndex(index("gdrive", gdrivePart(R"(,"files":40,"drives":2,"initial_done":true)")));
             // Only the request for the list fails. The report above still says connected, so the
             // error belongs to the picker and not to the card.
             f.setDrives(Reply{502, R"({"error":"google drive did not list the drives","error_kind":"busy"})"});
         }},
        {"linear-teams-failed", "LinearSettingsCard", sheetSize, "picker",
         [](ConnectorViewsFixture& f) {
             f.saveLinear();
             f.applyIndex(index("linear", linearPart(R"(,"issues":0)")));
             f.setTeams(Reply{502, R"({"error":"linear did not list the teams","error_kind":"busy"})"});
         }},
    };
    // Registering copies the drive out of each row, so the list may go when this function ends.
    for (const Extra& e : all)
        registerScene(scene(QStringLiteral("connectors/") + e.name, e.view, e.size, e.showing, e.drive));
    return true;
}();

}  // namespace connector_scenes
}  // namespace
}  // namespace velmo::gallery
