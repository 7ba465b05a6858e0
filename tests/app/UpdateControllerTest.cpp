/*
 * Drives AppUpdate and its update controller against a local HTTP server, with a virtual clock and
 * a settings file in a temporary folder, so that days pass at once and no browser opens. A typical
 * test sets the server's reply, calls startUpdate(), lets one check run through runScheduled() or
 * runUser(), then compares the state, the pages opened, the analytics events and the log lines.
 * init() builds a fresh set of these objects for each test and cleanup() takes them down. Because
 * the analytics sink and the log observer write into the test object, both are detached before the
 * updater is destroyed.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "app/AppUpdate.h"
#include "app/UpdateController.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;

namespace {

std::string json(const QJsonObject& o) { return QJsonDocument(o).toJson().toStdString(); }

// A feed with a single entry. Its page is the address that tests expect in `opened` once a
// download is offered.
std::string feedWith(const QString& version) {
    return json(QJsonObject{{"versions", QJsonArray{QJsonObject{{"version", version},
                                                                {"page", "https://velmo.ai/download"},
                                                                {"notes", "https://velmo.ai/notes?a=1"}}}}});
}

}  // namespace

// The update controller and AppUpdate against a fake feed. Installed version: 0.5.0.
class UpdateControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<UserDefaults> defaults;
    // Declared after the clock and the settings because startUpdate() hands it raw pointers to
    // both: members are destroyed in reverse order, so it goes first.
    std::unique_ptr<AppUpdate> update;
    // Pages passed to the openPage hook, which records them instead of opening them.
    QList<QUrl> opened;
    // One line per analytics event: its name, then " key=value" for each property, as in
    // "update_ready to_version=0.3.0".
    QStringList events;
    QStringList logged;
    // The handle cleanup() needs to detach the log observer.
    int observer = 0;
    // Read through a lambda each time the updater asks, so a test can change it after
    // startUpdate().
    bool meeting = false;

    // Needs `server` alive, since the feed's address comes from it. `path` is the path part of
    // that address.
    void startUpdate(const QString& path = "/feed.json") {
        UpdateController::Options options;
        options.installedVersion = "0.5.0";
        options.clock = clock.get();
        options.defaults = defaults.get();
        options.openPage = [this](const QUrl& url) { opened << url; };
        // The first check falls due after 1 s, which is also runScheduled()'s default step. Later
        // ones follow after 24 h (86,400,000 ms), or after 1 h (3,600,000 ms) when a check was
        // held back. Tests that advance the clock by these amounts depend on the values here.
        options.firstCheckMs = 1'000;
        options.intervalMs = 86'400'000;
        options.retryMs = 3'600'000;
        update->start([this] { return meeting; }, server->url(path), options);
        QVERIFY(update->enabled());
    }
    size_t feedRequests() const { return server->requests("GET", "/feed.json").size(); }
    // Runs the scheduled check that falls due within `ms` and waits for its end.
    bool runScheduled(qint64 ms = 1'000) {
        // The spy is connected before the clock moves, so a check that ends inside advance() is
        // still counted.
        QSignalSpy finished(update->controller(), &UpdateController::checkFinished);
        clock->advance(ms);
        // wait() only notices signals emitted after it is called, hence the look at the count
        // first. Its 5 s are real time, not the virtual clock's.
        return finished.count() > 0 || finished.wait(5'000);
    }
    // Like runScheduled(), but `ask` starts the check and the clock stands still. `ask` has to
    // lead to a check that finishes; otherwise this returns false after 5 s. Tests where no check
    // is expected call the updater directly and drain the events instead.
    bool runUser(const std::function<void()>& ask) {
        QSignalSpy finished(update->controller(), &UpdateController::checkFinished);
        ask();
        return finished.count() > 0 || finished.wait(5'000);
    }
    // Flushes first, so that what has been logged so far is in `logged`. The filter is a
    // case-sensitive substring match: a line without "update" in it is not compared.
    QStringList updateLines() const {
        Log::flush();
        return logged.filter("update");
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so rows share
    // no state.
    void init() {
        server = std::make_unique<FakeHttpServer>();
        clock = std::make_unique<VirtualClock>();
        dir = std::make_unique<QTemporaryDir>();
        // A file in the temporary folder: a switch stored by one test cannot reach the next or the
        // user's own settings.
        defaults = std::make_unique<UserDefaults>(dir->filePath("defaults.json"));
        update = std::make_unique<AppUpdate>();
        opened.clear();
        events.clear();
        logged.clear();
        meeting = false;
        Analytics::sink = [this](const AnalyticsEvent& e) {
            QString line = e.name();
            const auto props = e.properties();
            for (auto it = props.cbegin(); it != props.cend(); ++it)
                line += " " + it.key() + "=" + it.value().toText();
            events << line;
        };
        observer = Log::addObserver([this](const QString& m) { logged << m; });
    }
    // Runs after each row, failed ones too. The observers go first, so nothing logged or sent
    // during the teardown is recorded.
    void cleanup() {
        Log::removeObserver(observer);
        Analytics::sink = nullptr;
        // Destroyed while the clock and settings it points to still exist; the next init()
        // replaces both.
        update.reset();
        // Idle keep-alive connections would hold the fake server's threads for seconds.
        Http::manager().clearConnectionCache();
        // Does nothing after unreachableFeed(), which has already destroyed the server.
        server.reset();
    }

    // `lines` and `sent` are compared whole, so an empty list demands that no update line was
    // logged and no event sent. Code 1000 marks an answer that came but cannot be read as a feed;
    // 1002 marks an error status or, in unreachableFeed(), no connection.
    void scheduledCheckAgainstTheFeed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("state");  // "available 0.6.0" or "none"
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("newer") << 200 << QString::fromStdString(feedWith("0.6.0")) << "available 0.6.0"
                               << QStringList{} << QStringList{};
        // The newest entry sits in the middle, so taking the first or the last one fails.
        // Comparing as text fails too: it would put 0.9.9 above 0.10.0, while by number 10 is
        // above 9.
        QTest::newRow("newest of several")
            << 200
            << QString::fromStdString(json(QJsonObject{{"versions", QJsonArray{
                   QJsonObject{{"version", "0.5.1"}, {"page", "https://v.ai/a"}},
                   QJsonObject{{"version", "0.10.0"}, {"page", "https://v.ai/c"}},
                   QJsonObject{{"version", "0.9.9"}, {"page", "https://v.ai/b"}}}}}))
            << "available 0.10.0" << QStringList{} << QStringList{};
        QTest::newRow("same") << 200 << QString::fromStdString(feedWith("0.5.0")) << "none" << QStringList{}
                              << QStringList{};
        QTest::newRow("same, longer form") << 200 << QString::fromStdString(feedWith("0.5.0.0")) << "none"
                                           << QStringList{} << QStringList{};
        QTest::newRow("older") << 200 << QString::fromStdString(feedWith("0.4.9")) << "none" << QStringList{}
                               << QStringList{};
        // What is not a feed is named as the answer of the host that gave it: a web page (a
        // network's sign-in page) with the word that one may be in the way.
        const QString unreadable = QStringLiteral(
            "update check stopped: 1000 (the update feed: the service 127.0.0.1 answered what cannot be read (not a "
            "feed))");
        QTest::newRow("not json") << 200 << "<rss/>" << "none" << QStringList{unreadable}
                                  << QStringList{"update_failed"};
        // Valid JSON, but without a "versions" list it is as unreadable as "<rss/>".
        QTest::newRow("no list") << 200 << QString::fromStdString(json(QJsonObject{{"version", "0.6.0"}})) << "none"
                                 << QStringList{unreadable} << QStringList{"update_failed"};
        QTest::newRow("sign-in page")
            << 200 << "<!DOCTYPE html><html><head><title>로그인</title></head><body>Wi-Fi</body></html>" << "none"
            << QStringList{"update check stopped: 1000 (the update feed: the service 127.0.0.1 answered with a web "
                           "page, not its answer (a sign-in page of the network may be in the way))"}
            << QStringList{"update_failed"};
        // The body is no feed either, yet the message names the status: an error status is
        // reported ahead of what the body holds.
        QTest::newRow("server error") << 500 << "oops" << "none"
                                      << QStringList{"update check stopped: 1002 (the update feed answered 500)"}
                                      << QStringList{"update_failed"};
        QTest::newRow("missing feed") << 404 << "" << "none"
                                      << QStringList{"update check stopped: 1002 (the update feed answered 404)"}
                                      << QStringList{"update_failed"};
    }
    void scheduledCheckAgainstTheFeed() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, sent);
        server->on("GET", "/feed.json", FakeHttpServer::Reply{status, body.toStdString()});
        startUpdate();
        QVERIFY(runScheduled());
        // Exactly one request: a failed check is not repeated at once.
        QCOMPARE(feedRequests(), size_t(1));
        const UpdateState s = update->state();
        // Folds the state into one string; any kind other than available reads as "none".
        QCOMPARE(s.kind() == UpdateState::Kind::available ? "available " + s.version() : QString("none"), state);
        QCOMPARE(updateLines(), lines);
        QCOMPARE(events, sent);
        QVERIFY(opened.isEmpty());  // a scheduled find is only shown, never opened
    }

    // startUpdate() has to come before the server is destroyed, because it asks the server for the
    // feed's address. feedRequests() cannot be used afterwards for the same reason.
    void unreachableFeed() {
        startUpdate();
        server.reset();  // nothing listens at the feed's address any more: the feed named as the one that refused
        QVERIFY(runScheduled());
        QCOMPARE(updateLines(), QStringList{"update check stopped: 1002 (the update feed: 127.0.0.1 refused the connection)"});
        QCOMPARE(events, QStringList{"update_failed"});
        QCOMPARE(update->state(), UpdateState::none());
    }

    // Each bad entry has a higher version than 0.6.0, so accepting even one would change the
    // result. They fail in turn on a file: page, a javascript: page, a page that is a number, a
    // "v" prefix, a "-beta" suffix, an ftp: notes address and not being an object. The 5.0 entry
    // shows that one bad address drops the whole entry, although its page is sound.
    void entriesThatBreakTheRulesAreSkipped() {
        // Only the last entry is sound; the others must never be offered or opened.
        server->on("GET", "/feed.json",
                   FakeHttpServer::Reply{200, json(QJsonObject{{"versions", QJsonArray{
                       QJsonObject{{"version", "9.0.0"}, {"page", "file:///usr/bin/xterm"}},
                       QJsonObject{{"version", "8.0.0"}, {"page", "javascript:alert(1)"}},
                       QJsonObject{{"version", "7.0"}, {"page", 5}},
                       QJsonObject{{"version", "v6.0"}, {"page", "https://v.ai/x"}},
                       QJsonObject{{"version", "6.0-beta"}, {"page", "https://v.ai/x"}},
                       QJsonObject{{"version", "5.0"}, {"page", "https://v.ai/x"}, {"notes", "ftp://v.ai/n"}},
                       "0.7.0",
                       QJsonObject{{"version", "0.6.0"}, {"page", "https://v.ai/ok"}},
                   }}})});
        startUpdate();
        QVERIFY(runScheduled());
        QCOMPARE(update->state(), UpdateState::available("0.6.0"));
        QVERIFY(runUser([&] { update->restart(AUpdatePlace::menu); }));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://v.ai/ok")});
    }

    // `order` is 1 when `a` is newer, 0 when equal and -1 when older. "0.10" against "0.9" gives 1
    // because the parts are compared as numbers, 10 over 9; "1.0" against "1.0.0" gives 0 because
    // a missing part counts as zero.
    void versionsCompareNumerically_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");  // 2: not comparable
        QTest::newRow("minor ten") << "0.10" << "0.9" << 1;
        QTest::newRow("trailing zero") << "1.0" << "1.0.0" << 0;
        QTest::newRow("patch") << "1.2.3" << "1.2.4" << -1;
        QTest::newRow("letters") << "1.a" << "1.0" << 2;
        QTest::newRow("empty") << "" << "1.0" << 2;
        QTest::newRow("leading v") << "v1.0" << "1.0" << 2;
    }
    void versionsCompareNumerically() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // compare() returns an empty optional for a version it cannot read; 2 lies outside -1..1,
        // so it can stand for that in the table.
        QCOMPARE(UpdateFeed::compare(a, b).value_or(2), order);
    }

    void scheduledCheckHeldBackDuringAMeeting() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        meeting = true;
        // A check held back still emits checkFinished, so this wait succeeds although no request
        // was sent.
        QVERIFY(runScheduled());
        QCOMPARE(feedRequests(), size_t(0));
        QCOMPARE(updateLines(), QStringList{"update check stopped: 1 (a meeting is on)"});
        QVERIFY(events.isEmpty());  // the refusal is ours: no failure event
        QCOMPARE(update->state(), UpdateState::none());
        // Tried again an hour later, once the meeting is over.
        meeting = false;
        // One hour is retryMs, far short of the 24 h interval, so a request here proves that the
        // short retry was scheduled.
        QVERIFY(runScheduled(3'600'000));
        QCOMPARE(feedRequests(), size_t(1));
        QCOMPARE(update->state(), UpdateState::available("0.6.0"));
    }

    // mayPerformCheck() returns the reason for a refusal, or nothing when the check may run. A
    // meeting holds back background checks only; the code and description are those seen in the "1
    // (a meeting is on)" log line.
    void refusalCarriesTheUpdateDomain() {
        meeting = true;
        startUpdate();
        const auto refusal = update->mayPerformCheck(UpdateCheckKind::background);
        QVERIFY(refusal.has_value());
        QCOMPARE(refusal->domain, QString("ai.velmo.update"));
        QCOMPARE(refusal->code, 1);
        QCOMPARE(refusal->description, QString("a meeting is on"));
        QVERIFY(!update->mayPerformCheck(UpdateCheckKind::user).has_value());
    }

    // The user's own check passes the meeting rule, and its find goes straight to the download
    // page, where a scheduled find only changes the state.
    void userCheckRunsDuringAMeeting() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        meeting = true;
        QVERIFY(runUser([&] { update->checkNow(); }));
        QCOMPARE(feedRequests(), size_t(1));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://velmo.ai/download")});
    }

    void userCheckWithNothingNewerOpensNothing() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.5.0")});
        startUpdate();
        // A spy of the test's own, since the one in runUser() is gone when that returns. The
        // signal's second argument is the outcome.
        QSignalSpy finished(update->controller(), &UpdateController::checkFinished);
        QVERIFY(runUser([&] { update->checkNow(); }));
        QCOMPARE(finished.at(0).at(1).value<UpdateController::Outcome>(), UpdateController::Outcome::upToDate);
        QVERIFY(opened.isEmpty());
        QVERIFY(updateLines().isEmpty());
    }

    // With a version found but nothing downloaded, restart() has nothing to install: it records
    // the click, runs a user check and opens the page that check finds. The state then falls back
    // to none.
    void restartWhileAvailableOffersTheDownload() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        QVERIFY(runScheduled());
        QCOMPARE(update->state(), UpdateState::available("0.6.0"));
        QVERIFY(runUser([&] { update->restart(AUpdatePlace::menu); }));
        QCOMPARE(events, QStringList{"update_restart_clicked place=menu"});
        QCOMPARE(opened, QList<QUrl>{QUrl("https://velmo.ai/download")});
        QCOMPARE(update->state(), UpdateState::none());  // the offer has been made
        QVERIFY(updateLines().contains("update restart asked (nothing downloaded)"));
    }

    void restartDuringAMeetingOnlyRecordsTheClick() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        QVERIFY(runScheduled());
        int installs = 0;
        // Hands over a downloaded update together with the callback that installs it; counting its
        // calls shows whether restart() installs.
        update->didDownloadUpdate({"0.6.0", QUrl("https://v.ai/d"), {}, {}}, [&] { ++installs; });
        // Taking over the download sends an event and logs a line of its own; both are dropped so
        // that the comparisons below see only the click.
        events.clear();
        logged.clear();
        meeting = true;
        update->restart(AUpdatePlace::main);
        // Lets queued work run first, so that zero installs means none is merely pending.
        test::drainEvents();
        QCOMPARE(events, QStringList{"update_restart_clicked place=main"});
        QCOMPARE(updateLines(), QStringList{"update restart asked (installing)"});
        QCOMPARE(installs, 0);
        // The one request is the scheduled check's; the click started no other.
        QCOMPARE(feedRequests(), size_t(1));
        QVERIFY(opened.isEmpty());
        meeting = false;
        update->restart(AUpdatePlace::main);
        // The callback outlives the click made during the meeting, and now runs within restart()
        // itself.
        QCOMPARE(installs, 1);
    }

    void restartAfterAPreviewDoesNothingMore() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        // show() sets the ready state without an install callback or notes. restart() therefore
        // has nothing to install, and unlike in the available state it does not fall back to a
        // check: the feed offers 0.6.0, yet no request is made.
        update->show(QString("0.9.0"));
        QCOMPARE(update->state(), UpdateState::ready("0.9.0"));
        QCOMPARE(update->notesURL(), QUrl());
        update->restart(AUpdatePlace::menu);
        test::drainEvents();
        QCOMPARE(updateLines(), QStringList{"update restart asked (nothing downloaded)"});
        QCOMPARE(feedRequests(), size_t(0));
        QVERIFY(opened.isEmpty());
        update->show(std::nullopt);
        QCOMPARE(update->state(), UpdateState::none());
    }

    // The feed's 0.7.0 is newer than the ready 0.6.0, and still the ready state stays. That
    // runScheduled() returns true shows the check did run to its end.
    void aScheduledFindLeavesReadyAlone() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.7.0")});
        startUpdate();
        update->show(QString("0.6.0"));
        QVERIFY(runScheduled());
        QCOMPARE(update->state(), UpdateState::ready("0.6.0"));
    }

    // The update's own notes win over the full notes, which serve when there are none; with
    // neither, the address is empty. `since` carries 0.1.0 and not 0.5.0 because this test never
    // calls startUpdate(), which sets the latter.
    void takingOverADownloadedUpdate_data() {
        QTest::addColumn<QUrl>("notes");
        QTest::addColumn<QUrl>("fullNotes");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("notes with a query") << QUrl("https://v.ai/n?a=1") << QUrl("https://v.ai/all")
                                            << QUrl("https://v.ai/n?a=1&since=0.1.0");
        QTest::newRow("full notes only") << QUrl() << QUrl("https://v.ai/all") << QUrl("https://v.ai/all?since=0.1.0");
        QTest::newRow("none") << QUrl() << QUrl() << QUrl();
    }
    void takingOverADownloadedUpdate() {
        QFETCH(QUrl, notes);
        QFETCH(QUrl, fullNotes);
        QFETCH(QUrl, expected);
        // True means the update was taken over. This works without start() having been called.
        QVERIFY(update->didDownloadUpdate({"0.3.0", QUrl("https://v.ai/d"), notes, fullNotes}, [] {}));
        QCOMPARE(update->state(), UpdateState::ready("0.3.0"));
        QCOMPARE(update->notesURL(), expected);
        QCOMPARE(updateLines(), QStringList{"update 0.3.0 downloaded"});
        QCOMPARE(events, QStringList{"update_ready to_version=0.3.0"});
    }

    // `since` joins an existing query with "&" and otherwise starts one with "?". An empty
    // installed version leaves the address as it was.
    void notesSinceInstalled_data() {
        QTest::addColumn<QUrl>("notes");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("query") << QUrl("https://v.ai/n?a=1") << "0.5.0" << QUrl("https://v.ai/n?a=1&since=0.5.0");
        QTest::newRow("no query") << QUrl("https://v.ai/n") << "0.5.0" << QUrl("https://v.ai/n?since=0.5.0");
        QTest::newRow("no version") << QUrl("https://v.ai/n") << "" << QUrl("https://v.ai/n");
    }
    void notesSinceInstalled() {
        QFETCH(QUrl, notes);
        QFETCH(QString, installed);
        QFETCH(QUrl, expected);
        QCOMPARE(AppUpdate::notesSinceInstalled(notes, installed), std::optional<QUrl>(expected));
        // No notes address in, none out, whatever the version.
        QCOMPARE(AppUpdate::notesSinceInstalled(std::nullopt, installed), std::nullopt);
    }

    // An empty feed address turns updates off. The automatic switch then ignores changes and keeps
    // reading true, and a restart only sends its click event.
    void withoutAFeedUpdatesAreOff() {
        update->start([] { return false; }, QUrl());
        QVERIFY(!update->enabled());
        QVERIFY(update->autoDownload());
        update->setAutoDownload(false);
        QVERIFY(update->autoDownload());
        update->checkNow();  // nothing to ask
        update->restart(AUpdatePlace::menu);
        QCOMPARE(events, QStringList{"update_restart_clicked place=menu"});
    }

    void automaticChecksCanBeSwitchedOff() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.6.0")});
        startUpdate();
        QSignalSpy changed(update.get(), &AppUpdate::autoDownloadChanged);
        update->setAutoDownload(false);
        QCOMPARE(changed.count(), 1);
        // The choice is written to the settings as well as held in memory.
        QCOMPARE(defaults->boolValue(UpdateController::automaticKey), std::optional<bool>(false));
        // Two days cover the first check at 1 s and a daily one after it; neither may send a
        // request.
        clock->advance(2 * 86'400'000LL);
        test::drainEvents();
        QCOMPARE(feedRequests(), size_t(0));
        // The user's own check still runs.
        QVERIFY(runUser([&] { update->checkNow(); }));
        QCOMPARE(feedRequests(), size_t(1));
    }

    void qmlReadsTheSharedState() {
        // Has to precede loading the component, whose import of Velmo.App relies on it.
        AppUpdate::registerForQml();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmo.App\n"
                          "QtObject { property string line: AppUpdate.stateName + ' ' + AppUpdate.version;"
                          " property bool rows: AppUpdate.enabled }",
                          QUrl("qrc:/test/AppUpdateTest.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // QML sees the process-wide shared instance, not this test's `update`. The change comes
        // after the component was created, so the new text also proves that the bindings are
        // notified.
        AppUpdate::shared().show(QString("0.7.0"));
        QCOMPARE(root->property("line").toString(), QString("ready 0.7.0"));
        QCOMPARE(root->property("rows").toBool(), AppUpdate::shared().enabled());
        // Puts the shared instance back to none, since init() does not rebuild it.
        AppUpdate::shared().show(std::nullopt);
        // The version is empty in this state, so only the joining space follows the name.
        QCOMPARE(root->property("line").toString(), QString("none "));
    }

    // A check that finds nothing newer still schedules the next: one after 1 s, the second 24 h
    // later.
    void checksRepeatDaily() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedWith("0.5.0")});
        startUpdate();
        QVERIFY(runScheduled());
        QVERIFY(runScheduled(86'400'000));
        QCOMPARE(feedRequests(), size_t(2));
    }
};

VELMO_TEST_CLASS(UpdateControllerTest)
#include "UpdateControllerTest.moc"
