// The general, privacy, sent-information, deletion and licences pages, each hosted on its
// own over the real library, vault and live meeting in a temporary folder, with the
// settings' defaults, the autostart entry and the logs in that folder too.
#include <QDir>
#include <QFile>

#include "Scene.h"
#include "SceneContext.h"
#include "app/AppUpdate.h"
#include "app/AppUpdateAccess.h"
#include "app/LogReport.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Clipboard.h"
#include "platform/Endpoints.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "settings/SettingsTypes.h"
#include "support/FakeHttpServer.h"
#include "support/SettingsPagesFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace settings_page_scenes {

using test::SettingsPagesFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/settings/SettingsPageScene.qml"));

struct Setting {
    const char* page;
    QSize size = QSize(640, 900);
    const char* act = "";
    std::function<void(SettingsPagesFixture&, SceneContext&)> prepare = {};
};

// The folders of the scene's temporary home: nothing of the user's own is read or written.
void privateHome(SceneContext& c) {
    for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = QDir(c.folder()).filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(dir);
        qputenv(var, dir.toUtf8());
    }
}

Scene scene(const char* name, Setting s) {
    return Scene{QStringLiteral("settings/") + QString::fromLatin1(name), qml, s.size, [s](SceneContext& c) {
                     privateHome(c);
                     registerSettingsTypes();
                     // Nothing leaves the gallery for the desktop.
                     static RecordingUrlOpener opener;
                     static RecordingClipboard clipboard;
                     opener.revealShown = true;
                     UrlOpener::install(&opener);
                     Clipboard::install(&clipboard);
                     auto fixture = std::make_shared<SettingsPagesFixture>();
                     // Meetings are aged against the real clock the pages read.
                     fixture->clock.setNow(QDateTime::currentDateTimeUtc());
                     if (s.prepare)
                         s.prepare(*fixture, c);
                     auto* selection = new MainSelection(c.owner());
                     c.properties().insert(QStringLiteral("page"), QString::fromLatin1(s.page));
                     c.properties().insert(QStringLiteral("act"), QString::fromLatin1(s.act));
                     c.properties().insert(QStringLiteral("context"), QVariant::fromValue(fixture->context.get()));
                     c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(selection));
                     c.keep(fixture);
                 }};
}

// The bundle information replaced by `json` for the scene (its process is its own).
void bundle(SceneContext& c, const char* json) {
    const QString path = QDir(c.folder()).filePath(QStringLiteral("bundle.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(json);
    file.close();
    qputenv("VELMO_BUNDLE_INFO", path.toUtf8());
    qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
    Endpoints::reload();
}

// The shell's update machinery over a fake feed; `ready` shows a downloaded version.
void withFeed(SettingsPagesFixture& f, SceneContext& c, std::optional<QString> ready) {
    auto server = c.keep(std::make_shared<test::FakeHttpServer>());
    auto update = c.keep(std::make_shared<AppUpdate>());
    UpdateController::Options options;
    options.clock = &f.clock;
    options.firstCheckMs = 3'600'000;
    options.openPage = [](const QUrl&) {};
    update->start([] { return false; }, server->url(QStringLiteral("/feed.json")), options);
    if (ready)
        update->show(*ready);
    f.context->setUpdates(new AppUpdateAccess(update, c.owner()));
}

void reportsFromTheLogs(SettingsPagesFixture& f) {
    QDir().mkpath(Paths::stateDir());
    QFile log(Paths::stateDir() + QStringLiteral("/app.log"));
    if (log.open(QIODevice::WriteOnly))
        log.write("2026-01-05T09:00:00Z launched\n");
    SettingsActions actions = f.context->actions();
    actions.makeReport = [] { return LogReport::attempt(QDateTime::currentDateTime()); };
    f.context = std::make_unique<SettingsContext>(f.library.get(), f.vault.get(), f.model.get(), nullptr, nullptr,
                                                  actions);
}

void someMeetings(SettingsPagesFixture& f) {
    f.savedMeeting(1);
    f.savedMeeting(12);
    f.savedMeeting(40);
    f.rememberPerson(QStringLiteral("김민지"));
    f.rememberPerson(QStringLiteral("박서준"));
}

const SceneRegistrar generalDefault(scene("general-default", {"general", QSize(640, 940), "",
    [](SettingsPagesFixture& f, SceneContext& c) { withFeed(f, c, std::nullopt); }}));
const SceneRegistrar generalLoginFailed(scene("general-login-failed", {"general", QSize(640, 940), "login-on",
    [](SettingsPagesFixture& f, SceneContext& c) {
        withFeed(f, c, std::nullopt);
        // A file where the autostart folder should be.
        const QString folder = QFileInfo(Paths::autostartFile()).absolutePath();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QFile block(folder);
        block.open(QIODevice::WriteOnly);
    }}));
const SceneRegistrar generalTurnOffFailed(scene("general-turn-off-failed", {"general", QSize(640, 940), "login-off",
    [](SettingsPagesFixture& f, SceneContext& c) {
        withFeed(f, c, std::nullopt);
        // A folder in the entry's place, which no removal of a file takes away.
        QDir().mkpath(Paths::autostartFile() + QStringLiteral("/inside"));
    }}));
const SceneRegistrar generalUpdateReady(scene("general-update-ready", {"general", QSize(640, 1000), "",
    [](SettingsPagesFixture& f, SceneContext& c) {
        withFeed(f, c, QStringLiteral("0.6.0"));
        UserDefaults::standard().set(QStringLiteral("islandAnchor"), QStringLiteral("{640, 40}"));
    }}));
const SceneRegistrar generalNoUpdates(scene("general-no-updates", {"general", QSize(640, 800)}));
const SceneRegistrar generalReportSent(scene("general-report-sent", {"general", QSize(640, 860), "report",
    [](SettingsPagesFixture& f, SceneContext&) { reportsFromTheLogs(f); }}));
// No file manager showed the archive: the note gives its path.
const SceneRegistrar generalReportSaved(scene("general-report-saved", {"general", QSize(640, 880), "report",
    [](SettingsPagesFixture& f, SceneContext&) {
        reportsFromTheLogs(f);
        if (auto* opener = dynamic_cast<RecordingUrlOpener*>(&UrlOpener::current()))
            opener->revealShown = false;
    }}));
const SceneRegistrar generalReportFailed(scene("general-report-failed", {"general", QSize(640, 860), "report",
    [](SettingsPagesFixture& f, SceneContext&) {
        reportsFromTheLogs(f);
        QFile block(Paths::stateDir() + QStringLiteral("/reports"));
        block.open(QIODevice::WriteOnly);
    }}));

const SceneRegistrar privacyDefault(scene("privacy-default", {"privacy", QSize(640, 960), "",
    [](SettingsPagesFixture& f, SceneContext&) { someMeetings(f); }}));
const SceneRegistrar privacyRunning(scene("privacy-meeting-running", {"privacy", QSize(640, 960), "",
    [](SettingsPagesFixture& f, SceneContext&) {
        someMeetings(f);
        f.startMeeting();
    }}));
const SceneRegistrar privacyRetentionMenu(scene("privacy-retention-menu", {"privacy", QSize(640, 960), "retention-menu",
    [](SettingsPagesFixture& f, SceneContext&) { someMeetings(f); }}));
const SceneRegistrar privacyNothing(scene("privacy-nothing-stored", {"privacy", QSize(640, 960)}));
const SceneRegistrar privacyVoiceFiles(scene("privacy-voice-files-only", {"privacy", QSize(640, 960), "",
    [](SettingsPagesFixture& f, SceneContext&) { f.voiceFile(f.savedMeeting(3)); }}));
const SceneRegistrar privacyConfirm(scene("privacy-retention-confirm", {"privacy", QSize(640, 960), "retention30",
    [](SettingsPagesFixture& f, SceneContext&) {
        f.savedMeeting(5);
        f.savedMeeting(40);
        f.savedMeeting(100);
    }}));
const SceneRegistrar privacyCopied(scene("privacy-copied", {"privacy", QSize(640, 960), "copy",
    [](SettingsPagesFixture& f, SceneContext&) { someMeetings(f); }}));

// This build: no relay, no analytics service; the AI service named by its address.
const SceneRegistrar sentInfo(scene("sent-info", {"sentInfo", QSize(640, 860), "",
    [](SettingsPagesFixture&, SceneContext& c) { bundle(c, R"({"endpoints":{"ai-proxy":""},"analytics":{"host":""}})"); }}));
// An AI address the key may not go to: nothing goes, and the rows are what goes once fixed.
const SceneRegistrar sentInfoRefused(scene("sent-info-address-refused", {"sentInfo", QSize(640, 900), "",
    [](SettingsPagesFixture&, SceneContext& c) {
        bundle(c, R"({"endpoints":{"ai-proxy":"","openrouter-direct":"http://nas.local:8080/v1"},"analytics":{"host":""}})");
    }}));
// A bundle naming Velmo's relay and an analytics service.
const SceneRegistrar sentInfoRelay(scene("sent-info-relay", {"sentInfo", QSize(640, 1560), "",
    [](SettingsPagesFixture&, SceneContext& c) {
        bundle(c, R"({"endpoints":{"ai-proxy":"https://relay.velmo.example"},)"
                  R"("analytics":{"token":"phc_1","host":"https://stats.velmo.example"}})");
    }}));
const SceneRegistrar forgetPeople(scene("forget-people", {"forgetPeople", QSize(640, 320), "",
    [](SettingsPagesFixture& f, SceneContext&) { someMeetings(f); }}));
const SceneRegistrar deleteReady(scene("delete-meetings-ready", {"deleteMeetings", QSize(640, 320), "",
    [](SettingsPagesFixture& f, SceneContext&) { someMeetings(f); }}));
const SceneRegistrar deleteFailed(scene("delete-meetings-failed", {"deleteMeetings", QSize(640, 320), "delete",
    [](SettingsPagesFixture& f, SceneContext&) {
        someMeetings(f);
        // Something named like a meeting file that no file removal takes away.
        QDir().mkpath(f.dir.filePath(QStringLiteral("meetings/20250101-000000.json/inside")));
    }}));
const SceneRegistrar licenses(scene("licenses", {"licenses", QSize(640, 1500)}));

}  // namespace settings_page_scenes
}  // namespace
}  // namespace velmo::gallery
