#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "platform/FileWriter.h"
#include "support/Patience.h"
#include "analytics/AnalyticsFilter.h"
#include "analytics/AnalyticsKinds.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/HostileFile.h"
#include "support/PlantedFile.h"
#include "support/LogWatch.h"
#include "support/PeakMemory.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;

namespace {

// Every event the fake service received, in order.
QList<QJsonObject> received(const FakeHttpServer& server) {
    QList<QJsonObject> events;
    for (const auto& r : server.requests("POST", "/batch")) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
        for (const auto& item : body.value("batch").toArray())
            events << item.toObject();
    }
    return events;
}

QStringList names(const QList<QJsonObject>& events) {
    QStringList out;
    for (const auto& e : events)
        out << e.value("event").toString();
    return out;
}

}  // namespace

class AnalyticsClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<QTemporaryDir> dir;

    // Analytics on against the fake service, past the test-run check.
    void startOn(int flushAt = 20) {
        AnalyticsClient::Options options;
        options.clock = clock.get();
        options.flushAt = flushAt;
        options.flushIntervalMs = 30'000;
        options.storagePath = dir->filePath("analytics.json");
        Analytics::start({"tok-123", server->url().toString()}, false, options);
        QVERIFY(Analytics::started());
    }
    // Lets the queued events go out and waits until the service has `count` of them.
    bool deliver(int count) {
        clock->advance(30'000);
        return test::waitUntil([&] { return received(*server).size() >= count; });
    }

private slots:
    void init() {
        Analytics::resetForTesting();
        server = std::make_unique<FakeHttpServer>();
        server->on("POST", "/batch", FakeHttpServer::Reply{200, R"({"status":1})"});
        clock = std::make_unique<VirtualClock>();
        dir = std::make_unique<QTemporaryDir>();
    }

    // At quit the queue goes out at once, in as many batches as it takes, and the quit
    // waits for it only briefly.
    void drainSendsWhatIsQueued_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("drained");
        QTest::newRow("taken") << 200 << 0 << 3 << true;
        QTest::newRow("several batches") << 200 << 0 << 5 << true;
        QTest::newRow("refused for good") << 400 << 0 << 3 << true;
        QTest::newRow("service unavailable: no waiting for a retry") << 503 << 0 << 3 << false;
        QTest::newRow("too slow for the quit") << 200 << 60000 << 3 << false;
    }
    void drainSendsWhatIsQueued() {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(int, events);
        QFETCH(bool, drained);
        FakeHttpServer::Reply reply{status, R"({"status":1})"};
        reply.delayMs = delayMs;
        server->on("POST", "/batch", reply);
        startOn(2);
        // Below a full batch the last event would wait for the 30 s timer.
        for (int i = 0; i < events; ++i)
            Analytics::send(AnalyticsEvent::appOpened(i == 0, false));
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(Analytics::drain(600), drained);
        // The quit's limit, not the slow reply, ends the wait.
        QVERIFY2(waited.elapsed() < 30000, qPrintable(QString::number(waited.elapsed())));
        if (delayMs == 0)
            QCOMPARE(received(*server).size(), status == 503 ? 2 : events);
        QCOMPARE(clock->elapsedMs(), qint64(0));  // no virtual time passed: the quit did not wait for the timer
    }
    void cleanup() {
        Analytics::resetForTesting();
        // Idle keep-alive connections would hold the fake server's threads for seconds.
        Http::manager().clearConnectionCache();
        server.reset();
    }

    void payloadShape() {
        startOn();
        Analytics::send(AnalyticsEvent::meetingStarted(AMode::remote, ATrigger::menu, false, false, true));
        QVERIFY(deliver(1));
        const auto requests = server->requests("POST", "/batch");
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(requests[0].header("content-type")), QString("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
        QCOMPARE(body.value("api_key").toString(), QString("tok-123"));
        QCOMPARE(body.value("sent_at").toString(), QString("2026-01-05T09:00:30Z"));
        const QJsonObject event = body.value("batch").toArray().at(0).toObject();
        QCOMPARE(event.value("event").toString(), QString("meeting_started"));
        QCOMPARE(event.value("timestamp").toString(), QString("2026-01-05T09:00:00Z"));
        QVERIFY(!event.value("uuid").toString().isEmpty());
        const QJsonObject props = event.value("properties").toObject();
        QCOMPARE(props.value("mode").toString(), QString("remote"));
        QCOMPARE(props.value("trigger").toString(), QString("menu"));
        QCOMPARE(props.value("has_source").toBool(), true);
        QCOMPARE(props.value("build").toString(), QString("product"));
        QCOMPARE(props.value("token").toString(), QString("tok-123"));
        QVERIFY(!props.value("distinct_id").toString().isEmpty());
        QCOMPARE(props.value("$process_person_profile").toBool(), false);  // anonymous
        QCOMPARE(props.value("$lib").toString(), QString("velmo-analytics"));
        // Nothing leaves that the filter does not allow.
        const QSet<QString> allowed = AnalyticsFilter::sdkKeys() + AnalyticsFilter::commonKeys() +
                                      AnalyticsFilter::eventKeys();
        for (const auto& key : props.keys())
            QVERIFY2(allowed.contains(key), qPrintable(key));
    }

    // The sent-information page lists what the batches carry from AnalyticsKinds: every
    // event of the catalogue (and the identify call) belongs to exactly one kind, and every
    // field of a batch that is not an event's own property is named by a kind. A kind names
    // nothing that may not leave.
    void everyKindABatchCarriesIsNamed() {
        QHash<QString, int> kindOfEvent;
        QSet<QString> kindKeys;
        const QList<AnalyticsKinds::Kind>& kinds = AnalyticsKinds::all();
        for (int i = 0; i < kinds.size(); ++i) {
            QVERIFY(!kinds[i].title.isEmpty() && !kinds[i].words.isEmpty());
            for (const QString& e : kinds[i].events) {
                QVERIFY2(!kindOfEvent.contains(e), qPrintable(e + " is in two kinds"));
                kindOfEvent.insert(e, i);
            }
            for (const QString& k : kinds[i].keys) {
                QVERIFY2(!kindKeys.contains(k), qPrintable(k + " is in two kinds"));
                kindKeys.insert(k);
            }
        }
        QCOMPARE(QSet<QString>(kindOfEvent.keyBegin(), kindOfEvent.keyEnd()), AnalyticsFilter::eventNames());
        const QSet<QString> batchFields{"uuid", "timestamp", "sent_at", "api_key"};
        for (const QString& k : kindKeys)
            QVERIFY2(AnalyticsFilter::sdkKeys().contains(k) || AnalyticsFilter::commonKeys().contains(k) ||
                         batchFields.contains(k),
                     qPrintable(k));

        // What really goes out: every event of the catalogue and an identify call.
        startOn(100);
        QHash<QString, QSet<QString>> ownKeys;
        for (const AnalyticsEvent& e : AnalyticsFilter::allSamples()) {
            const auto props = e.properties();
            for (auto it = props.cbegin(); it != props.cend(); ++it)
                ownKeys[e.name()].insert(it.key());
            Analytics::send(e);
        }
        Analytics::client()->identify(QStringLiteral("account-1"));
        QVERIFY(deliver(AnalyticsFilter::allSamples().size() + 1));
        for (const auto& r : server->requests("POST", "/batch")) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
            for (const QString& k : body.keys())
                QVERIFY2(k == "batch" || kindKeys.contains(k), qPrintable(k));
            for (const auto& value : body.value("batch").toArray()) {
                const QJsonObject item = value.toObject();
                const QString event = item.value("event").toString();
                QVERIFY2(kindOfEvent.contains(event), qPrintable(event));
                for (const QString& k : item.keys())
                    QVERIFY2(k == "event" || k == "properties" || kindKeys.contains(k), qPrintable(k));
                for (const QString& k : item.value("properties").toObject().keys())
                    QVERIFY2(ownKeys.value(event).contains(k) || kindKeys.contains(k), qPrintable(event + ": " + k));
            }
        }
    }

    // Every property an event carries is named by the words of its kind's row: a field
    // added to an event without words on the page fails here. And a named field is one
    // some event really carries.
    void everyFieldSentIsNamed() {
        QSet<QString> carried;
        for (const AnalyticsEvent& e : AnalyticsFilter::allSamples()) {
            const AnalyticsKinds::Kind* kind = nullptr;
            for (const AnalyticsKinds::Kind& k : AnalyticsKinds::all())
                if (k.events.contains(e.name()))
                    kind = &k;
            QVERIFY2(kind, qPrintable(e.name()));
            const auto props = e.properties();
            for (auto it = props.cbegin(); it != props.cend(); ++it) {
                const QString says = AnalyticsKinds::says(e.name(), it.key());
                QVERIFY2(!says.isEmpty(), qPrintable(e.name() + "." + it.key() + " is sent but not named"));
                QVERIFY2(kind->words.contains(says), qPrintable(e.name() + "." + it.key() + ": " + says));
                carried << it.key() << e.name() + "." + it.key();
            }
        }
        for (const AnalyticsKinds::Kind& k : AnalyticsKinds::all())
            for (const AnalyticsKinds::Kind::Field& f : k.fields)
                for (const QString& p : f.properties)
                    QVERIFY2(carried.contains(p), qPrintable(k.title + ": " + p + " is named but never sent"));
        // The fields a row once left out, among them.
        for (const auto& [event, key] : {std::pair{"meeting_started", "has_source"}, {"meeting_started", "sample"},
                                         {"ask_submitted", "in_meeting"}, {"ask_submitted", "sample"},
                                         {"answer_shown", "low_confidence"}, {"meeting_notes_opened", "has_ledger"},
                                         {"sync_started", "private_repo"}})
            QVERIFY2(!AnalyticsKinds::says(event, key).isEmpty(), key);
    }

    void eventsGoOutInBatches() {
        startOn(3);
        Analytics::send(AnalyticsEvent::todoChecked(true));
        Analytics::send(AnalyticsEvent::todoChecked(false));
        test::drainEvents();
        QCOMPARE(server->requests().size(), size_t(0));  // neither full nor due
        clock->advance(29'999);
        test::drainEvents();
        QCOMPARE(server->requests().size(), size_t(0));
        Analytics::send(AnalyticsEvent::meetingPinned(true));  // the third fills the batch
        QVERIFY(test::waitUntil([&] { return server->requests().size() == 1; }));
        QCOMPARE(names(received(*server)), (QStringList{"todo_checked", "todo_checked", "meeting_pinned"}));
        // The next lone event waits for the interval.
        Analytics::send(AnalyticsEvent::meetingRenamed());
        test::drainEvents();
        QCOMPARE(server->requests().size(), size_t(1));
        clock->advance(30'000);
        QVERIFY(test::waitUntil([&] { return server->requests().size() == 2; }));
        QCOMPARE(names(received(*server)).last(), QString("meeting_renamed"));
    }

    void aBatchTheServiceCouldNotTakeIsSentAgain() {
        server->on("POST", "/batch",
                   std::vector<FakeHttpServer::Reply>{{503, "busy"}, {200, "{}"}});
        startOn();
        QSignalSpy done(Analytics::client(), &AnalyticsClient::batchDone);
        Analytics::send(AnalyticsEvent::meetingDeleted());
        clock->advance(30'000);
        QVERIFY(test::waitUntil([&] { return server->requests().size() == 1 && !Analytics::client()->sending(); }));
        QCOMPARE(done.count(), 0);
        QCOMPARE(Analytics::client()->queued(), 1);
        Analytics::send(AnalyticsEvent::meetingRenamed());
        clock->advance(30'000);
        QVERIFY(test::waitUntil([&] { return done.count() == 1; }));
        QCOMPARE(names(received(*server)), (QStringList{"meeting_deleted", "meeting_deleted", "meeting_renamed"}));
        QCOMPARE(Analytics::client()->queued(), 0);
    }

    // The service's answer to a batch is taken only up to a small cap: one that never ends,
    // or is far longer than a status, is cut while it arrives and counts as no answer (the
    // batch waits for the next flush), with little more than the cap held meanwhile.
    void anAnswerPastTheCapIsCutWhileItArrives_data() {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("bytes");  // the answer's length, or each piece of an endless one
        QTest::newRow("never ending") << true << 16 * 1024;
        QTest::newRow("one long answer") << false << 1024 * 1024;
    }
    void anAnswerPastTheCapIsCutWhileItArrives() {
        QFETCH(bool, endless);
        QFETCH(int, bytes);
        startOn(1);
        // The first exchange sets the network thread and its libraries up; not measured.
        Analytics::send(AnalyticsEvent::meetingRenamed());
        QVERIFY(deliver(1));
        QVERIFY(test::waitUntil([&] { return !Analytics::client()->sending(); }));

        FakeHttpServer::Reply answer{200, std::string(bytes, ' ')};
        answer.endless = endless;
        server->on("POST", "/batch", answer);
        QSignalSpy done(Analytics::client(), &AnalyticsClient::batchDone);
        QSignalSpy deferred(Analytics::client(), &AnalyticsClient::batchDeferred);
        const long long bound = AnalyticsClient::maxAnswerBytes + 8 * 1024 * 1024;
        test::PeakMemory memory;
        Analytics::send(AnalyticsEvent::meetingDeleted());
        // Ends with the batch, or as soon as the process holds more than it may.
        QVERIFY(test::waitUntil([&] { return done.count() + deferred.count() > 0 || memory.growth() > bound; }));
        QVERIFY2(memory.growth() < bound, qPrintable(QStringLiteral("grew by %1 bytes").arg(memory.growth())));
        QCOMPARE(done.count(), 0);
        QCOMPARE(deferred.count(), 1);
        QCOMPARE(Analytics::client()->queued(), 1);
    }

    void offWithoutTokenOrHost_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withHost");
        QTest::newRow("no token") << "" << true;
        QTest::newRow("no host") << "tok" << false;
    }
    void offWithoutTokenOrHost() {
        QFETCH(QString, token);
        QFETCH(bool, withHost);
        Analytics::start({token, withHost ? server->url().toString() : QString()}, false,
                         {.storagePath = dir->filePath("a.json"), .clock = clock.get()});
        QVERIFY(!Analytics::started());
        QVERIFY(!Analytics::sink);
        Analytics::send(AnalyticsEvent::meetingDeleted());
        auto account = AccountAnalytics::live();
        account.signedIn(AAccount::active, QString("user-1"), ASignInWith::google);
        account.signedOut(ASignOut::user);
        clock->advance(60'000);
        test::drainEvents();
        QCOMPARE(server->requests().size(), size_t(0));
    }

    // Events go out only over https, or to a stand-in on this computer: any other host
    // leaves analytics off, with one log line.
    void offForAHostOutsideTheRule_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("plain http") << "http://analytics.example.org";
        QTest::newRow("plain http to another local name") << "http://localhost:@PORT@";
        QTest::newRow("another scheme") << "ftp://analytics.example.org";
        QTest::newRow("user information") << "https://user:secret@analytics.example.org";
    }
    void offForAHostOutsideTheRule() {
        QFETCH(QString, host);
        host.replace("@PORT@", QString::number(server->url().port()));
        test::LogWatch log;
        Analytics::start({"tok", host}, false, {.storagePath = dir->filePath("a.json"), .clock = clock.get()});
        QVERIFY(!Analytics::started());
        QVERIFY(!Analytics::sink);
        const QStringList refusals = log.starting("bundle info: analytics host");
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().endsWith("analytics are off") && !refusals.first().contains("secret"),
                 qPrintable(refusals.first()));
        Analytics::send(AnalyticsEvent::meetingDeleted());
        clock->advance(60'000);
        test::drainEvents();
        QCOMPARE(server->requests().size(), size_t(0));
    }

    void offUnderTestsEvenWithBothKeys() {
        // The bundle information names the fake service, but this process is a test run.
        QVERIFY(qEnvironmentVariableIsSet("VELMO_TEST_RUN"));
        QFile bundle(dir->filePath("bundle.json"));
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        bundle.write(QJsonDocument(QJsonObject{{"analytics", QJsonObject{{"token", "tok"},
                                                                         {"host", server->url().toString()}}}})
                         .toJson());
        bundle.close();
        qputenv("VELMO_BUNDLE_INFO", bundle.fileName().toUtf8());
        Endpoints::reload();
        const auto settings = Analytics::settingsFrom(Endpoints::bundleInfo());
        QCOMPARE(settings.token, QString("tok"));
        Analytics::start();
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
        QVERIFY(!Analytics::started());
        QVERIFY(!Analytics::sink);
    }

    void nonStringKeysCountAsEmpty() {
        const auto s = Analytics::settingsFrom(
            QJsonObject{{"analytics", QJsonObject{{"token", 12}, {"host", QJsonArray{"x"}}}}});
        QCOMPARE(s.token, QString());
        QCOMPARE(s.host, QString());
    }

    void secondStartChangesNothing() {
        startOn();
        AnalyticsClient* first = Analytics::client();
        Analytics::start({"other", "http://127.0.0.1:1"}, false, {.clock = clock.get()});
        QCOMPARE(Analytics::client(), first);
    }

    void launchEvents_data() {
        QTest::addColumn<QString>("stored");  // null: nothing stored
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("first launch ever") << QString() << QStringList{"app_opened"};
        QTest::newRow("same version") << "0.5.0" << QStringList{"app_opened"};
        QTest::newRow("upgrade") << "0.4.0" << QStringList{"app_opened", "app_updated 0.4.0 -> 0.5.0"};
        QTest::newRow("downgrade") << "0.6.1" << QStringList{"app_opened", "app_updated 0.6.1 -> 0.5.0"};
    }
    void launchEvents() {
        QFETCH(QString, stored);
        QFETCH(QStringList, sent);
        UserDefaults defaults(dir->filePath("defaults.json"));
        if (!stored.isNull())
            defaults.set(Analytics::lastVersionKey, stored);
        QStringList seen;
        Analytics::sink = [&](const AnalyticsEvent& e) {
            if (auto u = e.as<AnalyticsEvent::AppUpdated>())
                seen << QString("app_updated %1 -> %2").arg(u->from, u->to);
            else
                seen << e.name();
            if (auto o = e.as<AnalyticsEvent::AppOpened>()) {
                QCOMPARE(o->firstLaunch, true);
                QCOMPARE(o->loginItem, false);
            }
        };
        Analytics::launched(false, true, defaults, "0.5.0");
        QCOMPARE(seen, sent);
        QCOMPARE(defaults.stringValue(Analytics::lastVersionKey), std::optional<QString>("0.5.0"));
    }

    void lastVersionIsStoredWhileOff() {
        UserDefaults defaults(dir->filePath("defaults.json"));
        defaults.set(Analytics::lastVersionKey, "0.1.0");
        Analytics::launched(true, false, defaults, "0.2.0");
        QCOMPARE(defaults.stringValue(Analytics::lastVersionKey), std::optional<QString>("0.2.0"));
    }

    void signInIdentifiesAndSignOutResets() {
        startOn();
        const QString anonymous = Analytics::client()->distinctId();
        auto account = AccountAnalytics::live();
        account.signedIn(AAccount::active, QString("user-7"), ASignInWith::github);
        Analytics::send(AnalyticsEvent::meetingRenamed());
        account.signedOut(ASignOut::user);
        Analytics::send(AnalyticsEvent::meetingDeleted());
        QVERIFY(deliver(5));

        const auto events = received(*server);
        QCOMPARE(names(events),
                 (QStringList{"signed_in", "$identify", "meeting_renamed", "signed_out", "meeting_deleted"}));
        auto props = [&](int i) { return events[i].value("properties").toObject(); };
        QCOMPARE(props(0).value("account").toString(), QString("active"));
        QCOMPARE(props(0).value("provider").toString(), QString("github"));
        QCOMPARE(props(0).value("distinct_id").toString(), anonymous);
        QCOMPARE(props(1).value("distinct_id").toString(), QString("user-7"));
        QCOMPARE(props(1).value("$anon_distinct_id").toString(), anonymous);
        QCOMPARE(props(2).value("distinct_id").toString(), QString("user-7"));
        QCOMPARE(props(2).value("$process_person_profile").toBool(), true);
        // Sign-out still goes out as the signed-in user ...
        QCOMPARE(props(3).value("distinct_id").toString(), QString("user-7"));
        QCOMPARE(props(3).value("account").toString(), QString("active"));
        QCOMPARE(props(3).value("reason").toString(), QString("user"));
        // ... and what follows belongs to nobody known.
        const QString after = props(4).value("distinct_id").toString();
        QVERIFY(after != "user-7" && after != anonymous);
        QCOMPARE(props(4).value("account").toString(), QString("none"));
        QCOMPARE(props(4).value("build").toString(), QString("product"));
        QCOMPARE(props(4).value("$is_identified").toBool(), false);
    }

    void signInWithoutIdentifierIdentifiesNobody() {
        startOn();
        const QString anonymous = Analytics::client()->distinctId();
        AccountAnalytics::live().signedIn(AAccount::waiting, std::nullopt, ASignInWith::apple);
        QVERIFY(deliver(1));
        const auto events = received(*server);
        QCOMPARE(names(events), QStringList{"signed_in"});
        QCOMPARE(events[0].value("properties").toObject().value("account").toString(), QString("waiting"));
        QCOMPARE(Analytics::client()->distinctId(), anonymous);
    }

    void refreshRegistersTheStatusWithoutAnEvent() {
        startOn();
        AccountAnalytics::live().refreshed(AAccount::blocked, std::nullopt);
        QCOMPARE(Analytics::client()->superProperties().value("account").toString(), QString("blocked"));
        QCOMPARE(Analytics::client()->queued(), 0);
        Analytics::send(AnalyticsEvent::todoChecked(true));
        QVERIFY(deliver(1));
        QCOMPARE(received(*server)[0].value("properties").toObject().value("account").toString(),
                 QString("blocked"));
    }

    // A FIFO, a device link or a huge file in the identity's place is skipped with a log
    // line naming it (a plain read would hang the launch or fill its memory); a new
    // identity is stored in its place and survives the next start.
    void specialIdentityFiles_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : test::HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void specialIdentityFiles() {
        QFETCH(QString, kind);
        QVERIFY(test::HostileFile::plant(kind, dir->filePath("analytics.json")));
        test::LogWatch log;
        startOn();
        QCOMPARE(log.count("analytics identity skipped: analytics.json (" + test::HostileFile::reason(kind) + ")"), 1);
        const QString id = Analytics::client()->distinctId();
        QVERIFY(!id.isEmpty());
        // The identity is written off the main thread; a restart comes after the quit's flush.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        Analytics::resetForTesting();
        startOn();
        QCOMPARE(Analytics::client()->distinctId(), id);
    }

    // The identity is Velmo's own file: a link in its place (to another identity outside,
    // to a folder) is neither read nor written through, and the identity stored next
    // takes the link's place; what it pointed at keeps every byte. A regular file with the
    // same words is read.
    void identityFilesAreNeitherReadNorWrittenThroughALink_data() {
        test::PlantedFile::rows();
    }
    void identityFilesAreNeitherReadNorWrittenThroughALink() {
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("identity.json");
        const QByteArray theirs =
            R"({"anonymousId":"outside-anon","deviceId":"outside-device","distinctId":"outside-user","identified":true})";
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(theirs) == theirs.size());
        }
        const QString path = dir->filePath("analytics.json");
        QVERIFY(test::PlantedFile::plant(kind, path, outside));
        test::LogWatch log;
        startOn();
        if (kind == test::PlantedFile::regular) {
            QCOMPARE(Analytics::client()->distinctId(), QString("outside-user"));
            return;
        }
        QCOMPARE(log.count("analytics identity skipped: analytics.json (not a regular file)"), 1);
        const QString id = Analytics::client()->distinctId();
        QVERIFY(!id.isEmpty() && !id.startsWith("outside"));
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        QVERIFY(!QFileInfo(path).isSymLink());
        QFile stored(outside);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), theirs);
        // The identity is written off the main thread; a restart comes after the quit's flush.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        Analytics::resetForTesting();
        startOn();
        QCOMPARE(Analytics::client()->distinctId(), id);
    }

    void theIdentitySurvivesARestart() {
        startOn();
        AccountAnalytics::live().refreshed(AAccount::active, QString("user-9"));
        // The identity is written off the main thread; a restart comes after the quit's flush.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        Analytics::resetForTesting();
        startOn();
        QCOMPARE(Analytics::client()->distinctId(), QString("user-9"));
        QVERIFY(Analytics::client()->isIdentified());
    }
};

VELMO_TEST_CLASS(AnalyticsClientTest)
#include "AnalyticsClientTest.moc"
