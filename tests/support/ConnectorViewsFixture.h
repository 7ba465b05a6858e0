#pragma once
// The index keeper with its Linear, Notion and Google Drive links on local fakes, for the
// connector views' tests and gallery scenes: a stand-in engine process whose HTTP side
// answers "/index", "/linear/teams" and "/gdrive/drives" as scripted, the authorisation
// relay, one server for Linear's and Google's token endpoints (both refuse renewals),
// memory secret stores, a virtual clock and a recording browser opener.
// `Configured::byBundle` names the fakes and the client ids only in the user's
// bundle.json (as a user of this build would), with no address overrides and nothing set
// on the links, so that what the links and views get comes through the production loading.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string>

#include "account/MemoryTokenStore.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Clock.h"
#include "platform/Endpoints.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/FakeRelay.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class ConnectorViewsFixture {
public:
    using Reply = FakeHttpServer::Reply;
    enum class Configured { byTest, byBundle };
    // A Linear client id of the registered shape (32 lowercase hexadecimal digits).
    static inline const QString bundleLinearClient = QStringLiteral("0123456789abcdef0123456789abcdef");

    // `moreBundle` is merged over the bundle.json written for `Configured::byBundle`.
    explicit ConnectorViewsFixture(Configured how = Configured::byTest, const QJsonObject& moreBundle = {})
        : byBundle_(how == Configured::byBundle) {
        const QString script = dir_.filePath(QStringLiteral("fake-engine"));
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\nprintf '{\"port\":%s}\\n' \"$VELMO_FAKE_ENGINE_PORT\"\nexec cat >/dev/null\n");
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMO_ENGINE_BIN", script.toLocal8Bit());
        qputenv("VELMO_ROOT", dir_.filePath(QStringLiteral("root")).toLocal8Bit());
        qputenv("VELMO_FAKE_ENGINE_PORT", QByteArray::number(engine_.port()));
        if (byBundle_) {
            writeBundle(moreBundle);
        } else {
            qputenv("VELMO_RELAY_URL", relay_.url().toString().toUtf8());
            for (const char* name : {"VELMO_LINEAR_URL", "VELMO_LINEAR_API_URL", "VELMO_GOOGLE_AUTH_URL",
                                     "VELMO_GOOGLE_TOKEN_URL", "VELMO_GOOGLE_API_URL"})
                qputenv(name, services_.url().toString().toUtf8());
        }
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());

        for (const char* path : {"/notion/credentials", "/linear/credentials", "/gdrive/credentials", "/github/credentials"})
            engine_.on("POST", path, Reply{200, R"({"connected":true})"});
        setIndex(R"({"chunks":0,"refresh":{"state":"idle"}})");
        setTeams(Reply{200, R"({"teams":[]})"});
        setDrives(Reply{200, R"({"drives":[]})"});
        const Reply refused{400, R"({"error":"invalid_grant"})"};
        services_.on("POST", "/oauth/token", refused);
        services_.on("POST", "/token", refused);
        services_.on("POST", "/oauth/revoke", Reply{200, "{}"});
        services_.on("POST", "/revoke", Reply{200, "{}"});

        defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
        process_ = std::make_unique<EngineProcess>(&clock_);
        keeper_ = std::make_unique<IndexKeeper>(process_.get(), IndexKeeperServices{&clock_, defaults_.get()});
        const auto sleep = [this](double s, std::stop_token t) { return clock_.sleep(qint64(s * 1000), t); };
        const auto now = [this] { return clock_.now(); };
        const auto open = [this](const QUrl& url) { opened.append(url); };

        LinearLink* linear = keeper_->linear();
        linear->setClock(&clock_);
        linear->now = now;
        linear->api.now = now;
        linear->api.sleep = sleep;
        if (!byBundle_)
            linear->api.clientID = QStringLiteral("linear-client");
        linear->lock = RefreshLock{dir_.filePath(QStringLiteral("linear-refresh.lock"))};
        linear->marker = RefreshMarker::at(dir_.filePath(QStringLiteral("linear-refresh.pending")));
        linear->open = open;

        NotionLink* notion = keeper_->notion();
        notion->setClock(&clock_);
        notion->api.sleep = sleep;
        notion->open = open;

        GDriveLink* gdrive = keeper_->gdrive();
        gdrive->setClock(&clock_);
        gdrive->now = now;
        gdrive->api.now = now;
        if (!byBundle_)
            gdrive->api.client = GDriveClient{QStringLiteral("gdrive-client"), QStringLiteral("gdrive-secret")};
        gdrive->sleep = sleep;
        gdrive->open = open;

        process_->start();
        // A loaded machine may take a while; a test whose engine never came up fails on
        // its first request rather than passing for a failure it expected.
        waitUntil([this] { return process_->client().has_value(); });
    }

    ~ConnectorViewsFixture() {
        keeper_.reset();
        process_->stop();
        process_.reset();
        drainEvents();
        if (byBundle_) {
            QFile::remove(bundleFile());
            Endpoints::reload();
        }
    }

    static QString bundleFile() { return Paths::configDir() + QStringLiteral("/bundle.json"); }

    IndexKeeper* keeper() const { return keeper_.get(); }
    EngineProcess* process() const { return process_.get(); }
    VirtualClock& clock() { return clock_; }
    FakeHttpServer& engine() { return engine_; }
    FakeRelay& relay() { return relay_; }
    FakeHttpServer& services() { return services_; }
    bool engineReady() const { return process_->client().has_value(); }
    QString folder() const { return dir_.path(); }

    // What the engine reports at "/index" (snake-case keys, as the engine writes them).
    void setIndex(const std::string& json) { engine_.on("GET", "/index", Reply{200, json}); }
    // Reports `json` and lets the keeper read it.
    void applyIndex(const std::string& json) {
        setIndex(json);
        runTask(keeper_->check(false));
        drainEvents();
    }
    void setTeams(Reply reply) { engine_.on("GET", "/linear/teams", reply); }
    void setDrives(Reply reply) { engine_.on("GET", "/gdrive/drives", reply); }

    // Saved connections, as a finished connect leaves them.
    void saveLinear(const QStringList& muted = {}, std::optional<QString> workspace = QStringLiteral("Acme")) {
        keeper_->linear()->setSaved(LinearConnection{"lt", "lr", expiresInADay(), workspace, "w1", muted});
    }
    void saveNotion(std::optional<QString> workspace = QStringLiteral("Acme 위키"), bool renewable = true) {
        keeper_->notion()->setSaved(NotionConnection{"nt", renewable ? std::optional<QString>("nr") : std::nullopt, workspace});
    }
    void saveGDrive(const QStringList& muted = {}, std::optional<QString> account = QStringLiteral("minji@acme.co.kr")) {
        keeper_->gdrive()->setSaved(GDriveConnection{"gt", "gr", expiresInADay(), account, "p1", muted});
    }

    QList<QUrl> opened;

private:
    // The user's bundle.json naming the relay, Linear's and Google's hosts (all fakes here)
    // and the registered Linear and Google clients; every address override is dropped.
    void writeBundle(const QJsonObject& more) {
        const QString services = services_.url().toString();
        QJsonObject endpoints{{"relay", relay_.url().toString()}, {"linear", services}, {"linear-api", services},
                              {"google-auth", services}, {"google-token", services}, {"google-api", services}};
        const QJsonObject bundle{{"endpoints", endpoints},
                                 {"linearClientID", bundleLinearClient},
                                 {"googleClient", QJsonObject{{"client_id", "gdrive-client"}, {"client_secret", "gdrive-secret"}}}};
        QDir().mkpath(Paths::configDir());
        QFile file(bundleFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(Endpoints::merged(bundle, more)).toJson());
        file.close();
        qunsetenv("VELMO_BUNDLE_INFO");
        qunsetenv("VELMO_GDRIVE_CLIENT_FILE");
        for (const char* name : {"RELAY", "LINEAR", "LINEAR_API", "GOOGLE_AUTH", "GOOGLE_TOKEN", "GOOGLE_API", "GITHUB", "GITHUB_API"})
            qunsetenv(qPrintable(QStringLiteral("VELMO_%1_URL").arg(QLatin1String(name))));
        Endpoints::reload();
    }

    double expiresInADay() const { return LinearConnection::secondsSinceReference(clock_.now()) + 86'400; }

    bool byBundle_ = false;
    QTemporaryDir dir_;
    FakeHttpServer engine_;
    FakeRelay relay_;
    FakeHttpServer services_;
    VirtualClock clock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<EngineProcess> process_;
    std::unique_ptr<IndexKeeper> keeper_;
};

}  // namespace velmo::test
