#include "app/AppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQuickItem>
#include <cstdio>
#include <utility>

#include "account/AccountTypes.h"
#include "mainwindow/MainWindowTypes.h"
#include "account/KeychainTokenStore.h"
#include "account/SecretWorker.h"
#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "app/AppUpdate.h"
#include "app/AppUpdateAccess.h"
#include "app/ChangeTracker.h"
#include "app/DesktopWindows.h"
#include "app/DebugCommand.h"
#include "app/DebugControl.h"
#include "app/ConnectorPreview.h"
#include "app/HotKey.h"
#include "app/LaunchFlags.h"
#include "app/LaunchProgress.h"
#include "app/LogReport.h"
#include "app/QtTexts.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "archive/store/HousekeepingLock.h"
#include "connectors/views/AppActivation.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/FileSource.h"
#include "audio/capture/MicSource.h"
#include "audio/capture/MixSource.h"
#include "design/BrandImages.h"
#include "design/Motion.h"
#include "island/IslandPanel.h"
#include "engine/link/AIKeys.h"
#include "engine/link/EngineProcess.h"
#include "engine/index/IndexKeeper.h"
#include "engine/models/ModelDownload.h"
#include "engine/models/ModelManifest.h"
#include "island/IslandController.h"
#include "island/IslandModel.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MainWindowController.h"
#include "meeting/AttendeeNotice.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/window/MainActions.h"
#include "meetingpage/window/MainSelection.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingWindowController.h"
#include "settings/SettingsContext.h"
#include "platform/DocumentFile.h"
#include "platform/FileWriter.h"
#include "platform/Preferences.h"
#include "platform/Clipboard.h"
#include "platform/DistributedNotifications.h"
#include "platform/Endpoints.h"
#include "platform/Log.h"
#include "engine/link/AIKeyCheck.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

// The preparation step of every new engine: the AI keys first. The engine reads the
// keyring afresh then, and so does the key check.
QCoro::Task<void> pushAIKeys(QPointer<AppDelegate> delegate, EngineClient client) {
    if (!delegate)
        co_return;
    if (AIKeyCheck* check = AIKeyCheck::shared())
        check->refreshSoon();
    IndexKeeper* keeper = delegate->keeper();
    co_await keeper->pushAIKeys(std::move(client));
}

QCoro::Task<void> refreshIndex(QPointer<IndexKeeper> keeper) {
    if (keeper)
        co_await keeper->refresh();
}

QCoro::Task<void> checkIndex(QPointer<IndexKeeper> keeper) {
    if (keeper)
        co_await keeper->check(true);
}

QCoro::Task<void> resumeIndex(QPointer<IndexKeeper> keeper) {
    if (keeper)
        co_await keeper->resumeAfterModel();
}

// Repeats the retention pruning every day for as long as the delegate exists.
QCoro::Task<void> pruneEveryDay(QPointer<AppDelegate> delegate, Clock* clock, std::stop_token token,
                                std::function<void(AppDelegate*)> prune) {
    for (;;) {
        try {
            co_await clock->sleepContinuous(AppDelegate::pruneIntervalMs, token);
        } catch (const Cancelled&) {
            // A cancelled sleep counts as elapsed; the loop ends with its delegate.
        }
        if (!delegate || token.stop_requested())
            co_return;
        prune(delegate.data());
    }
}

// Every model file has a digest to check it against; without them nothing is fetched.
bool modelDigestsConfigured() {
    const QJsonObject packs = Endpoints::bundleInfo().value(QStringLiteral("models")).toObject();
    if (packs.isEmpty())
        return false;
    for (const QJsonValue& pack : packs)
        for (const QJsonValue& file : pack.toObject().value(QStringLiteral("files")).toArray())
            if (file.toObject().value(QStringLiteral("sha256")).toString().isEmpty())
                return false;
    return true;
}

// The orderly quit, after the current event: the tray menu's "Velmo 종료", Ctrl+Q in the
// main window and the island's quit row all come here.
void quitApplication() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

// The shell's windows in this build: the guide's window is real, the rest is logged.

}  // namespace

AppDelegate::AppDelegate(QStringList arguments, Clock* clock, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), clock_(clock), windows_(desktopWindows()) {
    CallAudio::setDumpPath(LaunchFlags::argument(arguments_, QStringLiteral("--dump-audio")));
    // Qt's own dialogs (the Markdown save, the folder chooser) speak the interface's language.
    QtTexts::install();
    makeEngine();
    // Made before the models that read it; it looks at the key once the launch runs.
    keyCheck_ = new AIKeyCheck(AIKeyCheck::Seams{}, this);
    AIKeyCheck::setShared(keyCheck_);
    lookAtKeyOnActivation(keyCheck_);
}

void AppDelegate::lookAtKeyOnActivation(AIKeyCheck* check) {
    // The keyring's read and the fingerprint's comparison cost no request; only a key not
    // seen before is asked about.
    connect(&AppActivation::instance(), &AppActivation::becameActive, check, [check] { check->refreshSoon(); });
}

AppDelegate::~AppDelegate() {
    pruning_.cancel();
    firstLaunchTask_.cancel();
    hotKeys_.clear();
    delete statusItem_;
    // The windows read the models below: they go first.
    delete main_;
    main_ = nullptr;
    delete onboardingWindow_;
    onboardingWindow_ = nullptr;
    // The models hold on to the engine until they go: end them first, newest first.
    delete tracker_;
    delete meeting_;
    delete keeper_;
    delete model_;
    delete library_;
    delete vault_;
    delete engine_;
    delete keyCheck_;
}

VoiceVault* AppDelegate::vault() {
    if (!vault_) {
        // The folders chosen on the command line take effect before anything is read.
        const QString meetingsDir = LaunchFlags::meetingsDir(arguments_);
        if (!meetingsDir.isEmpty())
            Paths::setMeetingsDirOverride(meetingsDir);
        if (auto people = LaunchFlags::argument(arguments_, QStringLiteral("--people-dir")))
            Paths::setPeopleDirOverride(*people);
        vault_ = new VoiceVault(VoiceVault::standardRoot(), {}, this);
    }
    return vault_;
}

MeetingLibrary* AppDelegate::library() {
    if (!library_) {
        VoiceVault* v = vault();
        library_ = new MeetingLibrary(MeetingStore::standard(), v, this);
        // Records a full disk kept from being written are tried again until they are, and
        // those that still cannot be written are kept in the state folder meanwhile.
        library_->setClock(clock_);
        library_->setKeep(MeetingLibrary::standardKeep(library_->store().directory()),
                          MeetingLibrary::standardKeepForNow(library_->store().directory()),
                          MeetingLibrary::kKeepForNowOwn);
        settleWholeFiles();
    }
    return library_;
}

void AppDelegate::settleWholeFiles() {
    // A write a quit or a crash cut off leaves its temporary file, a copy of what it was to
    // write, beside the file it was to replace: whole and newest when the disk held its
    // sync past the quit. The launch's settling weighs those of the files Velmo writes
    // whole in its own folders (the settings, the people file, the meetings' voice prints)
    // by their revisions, on its worker, as it weighs the meetings' copies: the newest
    // whole copy takes its file's place, and what it took is read here from the bytes it
    // hands back.
    auto meeting = [](const QString& target) {
        return target.endsWith(QLatin1String(".json")) && SavedMeeting::isValidId(target.chopped(5));
    };
    const QString people = QFileInfo(vault()->peoplePath()).fileName();
    QList<LaunchSettling::WholeFiles> folders{
        {vault()->root(), [people](const QString& target) { return target == people; }},
        {vault()->root() + QStringLiteral("/meetings"), meeting},
    };
    // Settings on no file (their disk did not answer at the launch) are left as they lie.
    const QString defaults = QDir::cleanPath(UserDefaults::standard().filePath());
    if (!UserDefaults::standard().filePath().isEmpty()) {
        const QString settings = QFileInfo(defaults).fileName();
        folders.append({QFileInfo(defaults).path(), [settings](const QString& target) { return target == settings; }});
    }
    library_->setWholeFiles(std::move(folders));
    connect(library_, &MeetingLibrary::fileSettled, this, [this, defaults](const QString& path, const QByteArray& bytes) {
        if (QDir::cleanPath(path) == defaults)
            UserDefaults::standard().reloadFrom(bytes);
        else if (QDir::cleanPath(path) == QDir::cleanPath(vault()->peoplePath()))
            vault()->takeSettled(bytes);
    });
}

MeetingModel* AppDelegate::meeting() {
    if (!meeting_) {
        MeetingLibrary* lib = library();
        meeting_ = new MeetingModel(engine_, lib, vault(), this);
        meeting_->analyticsSink = [](const AnalyticsEvent& event) { Analytics::send(event); };
        meeting_->accountFacts = [] {
            const VelmoAccount* account = VelmoAccount::shared();
            const std::optional<AccountInfo>& info = account->info();
            meeting::AccountFacts facts{account->signedIn(), info ? info->status : QString()};
            facts.offered = account->offered();
            return facts;
        };
        meeting_->setStartBlocker(startBlocker_);
    }
    return meeting_;
}

IndexKeeper* AppDelegate::keeper() {
    if (!keeper_) {
        keeper_ = new IndexKeeper(engine_, {}, this);
        // The session token is the engine's key to the AI service; it is read off the main
        // thread, and the keys wait for that read.
        keeper_->sessionToken = [] { return VelmoAccount::shared()->token(); };
        keeper_->sessionTokenKnown = [] { return VelmoAccount::shared()->loaded(); };
        connect(VelmoAccount::shared(), &VelmoAccount::loadedChanged, keeper_, &IndexKeeper::sessionTokenRead);
    }
    return keeper_;
}

ModelDownload* AppDelegate::model() {
    if (!model_)
        model_ = new ModelDownload(QProcessEnvironment::systemEnvironment(), Paths::home(), {}, this);
    return model_;
}

OnboardingModel* AppDelegate::onboarding() {
    if (onboarding_)
        return onboarding_;
    onboarding_ = new OnboardingModel(keeper(), OnboardingModel::Services::system(arguments_), nullptr, this);
    onboarding_->setMeeting(meeting());
    onboarding_->setDownload(model());
    return onboarding_;
}

ChangeTracker* AppDelegate::tracker() {
    if (tracker_)
        return tracker_;
    QPointer<AppDelegate> self(this);
    ChangeTracker::Hooks h;
    h.meetingRunning = [self] { return self && self->meeting()->isRunning(); };
    h.islandHasWork = [self] { return self && self->islandHasWork(); };
    h.islandAlways = [] { return islandAlways(); };
    h.syncStepRunning = [self] { return self && self->keeper()->step().has_value(); };
    h.restartBlocked = [self] { return self && self->restartBlocker().has_value(); };
    h.builtAt = [self] { return self ? self->keeper()->builtAt() : std::nullopt; };
    h.refreshMenu = [self] {
        if (self)
            self->refreshMenu();
    };
    h.showIsland = [self] {
        if (self)
            self->showIsland();
    };
    h.hideIsland = [self] {
        if (self)
            self->hideIsland();
    };
    h.searchKeptQuestions = [self] {
        if (self)
            self->meeting()->searchKeptQuestions();
    };
    h.startSyncCheck = [self] {
        if (!self)
            return;
        QPointer<IndexKeeper> keeper(self->keeper());
        spawnOnMain([keeper]() { return checkIndex(keeper); });
    };
    h.restartEngine = [self] {
        if (self)
            self->fullEngineRestart();
    };
    h.engineReady = [self] { return self && self->engine_->hasClient() && self->engine_->isReady(); };
    h.resumeAfterModel = [self]() { return resumeIndex(self ? QPointer<IndexKeeper>(self->keeper()) : nullptr); };
    tracker_ = new ChangeTracker(std::move(h), clock_, this);
    return tracker_;
}

void AppDelegate::waitToStart(std::function<void()> start) {
    // One start waits, the one asked for last, whichever way it was asked for; the start
    // controls say so meanwhile (and are off) and the island shows it.
    const bool waiting = static_cast<bool>(waitingStart_);
    waitingStart_ = std::move(start);
    meeting()->setStartWait(ShellRules::startWait);
    showIsland();
    refreshMenu();
    if (waiting)
        return;
    Log::info(QStringLiteral("meeting start waits for the saved meetings"));
    library()->whenRecovered(this, [this] {
        const std::function<void()> held = std::exchange(waitingStart_, nullptr);
        meeting()->setStartWait(QString());
        refreshMenu();
        if (!held)
            return;
        Log::info(QStringLiteral("meeting start waited for the saved meetings: starting"));
        held();
    });
}

MeetingMode AppDelegate::lastMode() {
    return Preferences::text(UserDefaults::standard(), Preferences::meetingMode) == QStringLiteral("inperson")
               ? MeetingMode::inPerson
               : MeetingMode::remote;
}

std::pair<QString, std::optional<QString>> AppDelegate::githubCredentials(const std::optional<QString>& token) {
    if (Preferences::flag(UserDefaults::standard(), Preferences::githubDisconnected))
        return {QStringLiteral("none"), std::nullopt};
    // A developer who chose the terminal's gh account; a missing choice changes nothing.
    if (UserDefaults::standard().stringValue(Preferences::devGithubLogin) == QStringLiteral("gh"))
        return {QStringLiteral("gh"), std::nullopt};
    if (token && !token->isEmpty())
        return {QStringLiteral("token"), token};
    return {QStringLiteral("none"), std::nullopt};
}

void AppDelegate::startMeeting(MeetingMode mode, ATrigger trigger) {
    // Until the saved meetings are read (and repaired), a new one waits for them.
    if (!library()->isLoaded() || library()->isRecovering()) {
        waitToStart([this, mode, trigger] { startMeeting(mode, trigger); });
        return;
    }
    QPointer<AppDelegate> self(this);
    if (needsSignIn(SignInAsk::meeting, [self, mode, trigger] {
            if (self)
                self->startMeeting(mode, trigger);
        }))
        return;
    UserDefaults::standard().set(QStringLiteral("meetingMode"), rawValue(mode));
    std::shared_ptr<SoundSource> source;
    if (mode == MeetingMode::inPerson) {
        source = std::make_shared<MicSource>(clock_);
    } else if (Preferences::text(UserDefaults::standard(), Preferences::listenTo) == QStringLiteral("system")) {
        source = std::shared_ptr<SoundSource>(CallAudio::make().release());
    } else {
        source = std::make_shared<MixSource>(clock_);
    }
    meeting()->start(mode, source, false, false, trigger);
    showIsland();
}

void AppDelegate::openMain(const std::optional<QString>& question) {
    MeetingModel* m = meeting();
    const std::optional<SavedMeeting> live = m->live();
    const ShellRules::MainTarget target =
        ShellRules::openMainTarget(question, m->meetingOf(), live ? std::optional<QString>(live->id) : std::nullopt);
    windows_->showMain(target.meeting, target.question, true);
}

void AppDelegate::askDirectly() {
    // Closing the question field never asks for sign-in; opening it does.
    if (!meeting()->asking()) {
        QPointer<AppDelegate> self(this);
        if (needsSignIn(SignInAsk::ask, [self] {
                if (self)
                    self->askDirectly();
            }))
            return;
    }
    showIsland();
    if (meeting()->asking())
        meeting()->close();
    else
        meeting()->beginAsking();
}

void AppDelegate::setIslandAlways(bool on) {
    UserDefaults::standard().set(QStringLiteral("islandAlways"), on);
    if (Analytics::sink)
        Analytics::send(AnalyticsEvent::settingChanged(ASetting::islandAlways, switchValue(on)));
    if (on)
        showIsland();
    else if (!islandHasWork())
        hideIsland();
    refreshMenu();
}

bool AppDelegate::islandHasWork() {
    MeetingModel* m = meeting();
    return m->isRunning() || m->asking() || !(m->shown() == MeetingModel::Shown::nothing()) || m->state().isFailed() ||
           !m->startWait().isEmpty();
}

std::unique_ptr<ShellWindows> AppDelegate::desktopWindows() {
    return std::make_unique<DesktopWindows>(DesktopWindows::Makers{
        [this] { return mainWindow(); }, [this] { return onboardingWindow(); }, [this] { return onboarding(); }});
}

void AppDelegate::setWindows(std::unique_ptr<ShellWindows> windows) {
    windows_ = windows ? std::move(windows) : desktopWindows();
}

bool AppDelegate::needsSignIn(SignInAsk ask, std::function<void()> action) {
    if (!hasSessionToken || hasSessionToken())
        return false;
    afterSignIn_ = std::move(action);  // an action held before is dropped
    windows_->askSignIn(ask);
    windows_->showMain(std::nullopt, std::nullopt, true);
    return true;
}

void AppDelegate::afterSignIn(bool succeeded) {
    std::function<void()> action = std::move(afterSignIn_);
    afterSignIn_ = nullptr;
    if (succeeded && action)
        action();
}

std::optional<QString> AppDelegate::restartBlocker() { return settingsContext()->restartBlocker(); }

OnboardingWindowController* AppDelegate::onboardingWindow() {
    if (onboardingWindow_)
        return onboardingWindow_;
    QPointer<AppDelegate> self(this);
    OnboardingWindowController::Hooks hooks;
    hooks.openMain = [self] {
        if (self)
            self->openMain(std::nullopt);
    };
    hooks.showIsland = [self] {
        if (self)
            self->showIsland();
    };
    hooks.islandFrame = [self]() -> std::optional<QRect> {
        if (!self || !self->island_ || !self->island_->panel() || !self->island_->panel()->isVisible())
            return std::nullopt;
        return self->island_->panel()->frameGeometry();
    };
    hooks.islandWindow = [self]() -> QWindow* {
        return self && self->island_ ? self->island_->panel() : nullptr;
    };
    hooks.reducesMotion = [] { return Motion::shared().reducesMotion(); };
    onboardingWindow_ = new OnboardingWindowController(onboarding(), settingsContext(), std::move(hooks), clock_, this);
    return onboardingWindow_;
}

SettingsContext* AppDelegate::settingsContext() {
    if (settingsContext_)
        return settingsContext_;
    QPointer<AppDelegate> self(this);
    SettingsActions actions;
    actions.sync = [self] {
        if (self)
            self->syncNow();
    };
    actions.resetIsland = [self] {
        if (self)
            self->resetIsland();
    };
    actions.islandAlwaysChanged = [self](bool on) {
        if (self)
            self->applyIslandAlways(on);
    };
    actions.copyNotice = [] { AttendeeNotice::copy(); };
    actions.restartEngine = [self] {
        if (self)
            self->restartEngine();
    };
    actions.restartOnboarding = [self] {
        if (self)
            self->restartOnboarding();
    };
    actions.makeReport = [] { return LogReport::attempt(QDateTime::currentDateTime()); };
    settingsContext_ = new SettingsContext(library(), vault(), meeting(), keeper(), engine_, std::move(actions), this);
    settingsContext_->setUpdates(new AppUpdateAccess(&AppUpdate::shared(), settingsContext_));
    return settingsContext_;
}

void AppDelegate::restartEngine() {
    if (const std::optional<QString> reason = restartBlocker()) {
        Log::info(QStringLiteral("engine restart held back: ") + *reason);
        return;
    }
    fullEngineRestart();
}

void AppDelegate::fullEngineRestart() { engine_->restart(); }

bool AppDelegate::restartOwed() const { return tracker_ && tracker_->restartOwed(); }

QCoro::Task<void> AppDelegate::accountChanged() {
    QPointer<AppDelegate> self(this);
    if (engine_->launchedWithRelay()) {
        // A launched engine keeps running; it only needs the current session's keys.
        if (const std::optional<EngineClient> client = engine_->client()) {
            IndexKeeper* k = keeper();
            co_await k->pushAIKeys(*client);
        }
        co_return;
    }
    if (!self)
        co_return;
    // No launch got as far as starting the engine (its executable was missing, say).
    if (meeting()->isRunning())
        tracker()->oweRestart();
    else
        fullEngineRestart();
}

void AppDelegate::meetingEnded(const SavedMeeting& saved) {
    if (!openAfterMeeting())
        return;
    Analytics::send(AnalyticsEvent::meetingNotesOpened(ANotesFrom::afterMeeting, !saved.ledger.isEmpty()));
    windows_->showMain(saved.id, std::nullopt, false);
}

void AppDelegate::copyNotice() { AttendeeNotice::copy(); }

void AppDelegate::dismissFailure() { meeting()->dismissFailure(); }

void AppDelegate::fixLeftover(const OnboardingLeftover& leftover) {
    const ShellRules::LeftoverFix fix = ShellRules::fixFor(leftover);
    switch (fix.kind) {
    case ShellRules::LeftoverFix::Kind::turnOnMic:
        windows_->turnOnMic();
        break;
    case ShellRules::LeftoverFix::Kind::showStep:
        windows_->showOnboarding(false, fix.step);
        break;
    case ShellRules::LeftoverFix::Kind::nothing:
        break;
    }
}

void AppDelegate::setStartBlocker(const QString& reason) {
    startBlocker_ = reason;
    if (meeting_)
        meeting_->setStartBlocker(reason);
    refreshMenu();
}

void AppDelegate::refreshMenu() {
    if (!statusItem_)
        return;
    StatusMenuSnapshot s;
    s.meetingRunning = meeting()->isRunning();
    s.startBlocker = meeting()->startBlocker();
    s.islandAlways = islandAlways();
    const auto engineState = engine_->state();
    s.engine = engineState.isReady()    ? StatusMenuSnapshot::Engine::ready
               : engineState.isFailed() ? StatusMenuSnapshot::Engine::failed
                                        : StatusMenuSnapshot::Engine::starting;
    s.engineMessage = engineState.message;
    IndexKeeper* k = keeper();
    if (k->info())
        s.modelReady = k->info()->modelReady;
    s.syncRunning = k->step().has_value();
    s.syncFraction = k->syncFraction();
    s.syncProblem = k->problem().has_value();
    s.githubRefused = k->githubRefused();
    s.builtAt = k->builtAt();
    s.anySource = k->anySource();
    const UpdateState update = AppUpdate::shared().state();
    s.update = update.kind() == UpdateState::Kind::available ? StatusMenuSnapshot::Update::available
               : update.kind() == UpdateState::Kind::ready   ? StatusMenuSnapshot::Update::ready
                                                           : StatusMenuSnapshot::Update::none;
    s.updateVersion = update.version();
    s.now = clock_->now();
    statusItem_->apply(StatusMenu::compute(s));
}

bool AppDelegate::launchedAsLoginItem() { return qEnvironmentVariable("VELMO_LOGIN_ITEM") == QLatin1String("1"); }

bool AppDelegate::islandAlways() { return Preferences::flag(UserDefaults::standard(), Preferences::islandAlways); }

bool AppDelegate::openAfterMeeting() {
    return Preferences::flag(UserDefaults::standard(), Preferences::openAfterMeeting);
}

AppDelegate::FirstWindow AppDelegate::chooseFirstWindow(const LaunchFacts& facts) {
    if (facts.askMicOnLaunch)
        return FirstWindow::onboardingListen;
    if (facts.loginItem)
        return FirstWindow::none;  // a login item never opens a window
    if (facts.progressFinished.has_value())
        return *facts.progressFinished ? (facts.mainAllowed ? FirstWindow::main : FirstWindow::none)
                                       : FirstWindow::onboardingResume;
    return FirstWindow::firstLaunch;
}

// ---------------------------------------------------------------------------------------
// Launch

void AppDelegate::setHousekeeping(std::unique_ptr<HousekeepingLock> lock) {
    housekeeping_ = std::move(lock);
    housekeepingGiven_ = true;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_)
        return;
    launched_ = true;
    applyMotionFlags();
    noteLoginItem();
    startAnalytics();
    readOnboardingProgress();
    sendLaunchEvents();
    makeLibrary();
    // One process keeps house: another one's running meeting is not ours to repair.
    if (!housekeepingGiven_) {
        housekeeping_ = std::make_unique<HousekeepingLock>();
        if (mayKeepHouse_)
            housekeeping_->tryAcquire();
    }
    if (mayKeepHouse_ && keepsHouse()) {
        // What the last run left is settled before the list is shown, off the main thread;
        // the meetings are read off it too, and repairs and pruning need all of them.
        library()->settleAtLaunch();
        library()->whenLoaded(this, [this] { recoverUnfinishedMeetings(); });
        startDailyPruning();
    } else {
        Log::info(QStringLiteral("housekeeping left to the running instance"));
    }
    keyCheck_->refreshSoon();
    setEnginePrepare();
    setAccountChanged();
    setAccountAnalytics();
    startAccountRefresh();
    startEngine();
    startUpdateController();
    setUpStatusItem();
    setMeetingIslandQuiet();
    setIslandHoldsAsk();
    setMeetingOnEnded();
    registerHotKeys();
    setKeeperBusy();
    setModelOnReady();
    startModelDownload();
    setMeetingFirstSync();
    setMeetingHasSource();
    setKeeperCredentials();
    startIndexKeeper();
    beginChangeTracking();
    showIslandIfAlways();
    openFirstWindow();
    // A meeting the flags start comes after the repairs of the last run's meetings.
    library()->whenRecovered(this, [this] { handleLaunchFlags(); });
    Log::info(QStringLiteral("launch finished"));
    emit launchFinished();
}

void AppDelegate::makeEngine() { engine_ = new EngineProcess(clock_, this); }

void AppDelegate::noteLoginItem() {
    loginItem_ = launchedAsLoginItem();
    if (loginItem_)
        Log::info(QStringLiteral("launched as login item"));
}

void AppDelegate::startAnalytics() {
    registerAccountTypes();
    // The main window's module brings the guide's and the settings' with it.
    registerMainWindowTypes();
    AppUpdate::registerForQml();
    Analytics::start();
}

void AppDelegate::readOnboardingProgress() { progressAtLaunch_ = storedProgressFinished(); }

void AppDelegate::sendLaunchEvents() { Analytics::launched(loginItem_, !progressAtLaunch_.has_value()); }

void AppDelegate::makeLibrary() { library(); }

bool AppDelegate::keepsHouse() const { return housekeeping_ && housekeeping_->held(); }

void AppDelegate::recoverUnfinishedMeetings() {
    library()->recoverUnfinished(unfinishedQuietSeconds, clock_->now());
    // The journals of the last run are folded off the main thread; what wants the repaired
    // meetings waits for the recovery.
    library()->whenRecovered(this, [this] {
        // Meetings whose notes a quit left waiting get them once the engine is ready.
        meeting()->writeWaitingNotes();
        pruneMeetings();
    });
}

void AppDelegate::pruneMeetings() { library()->prune(MeetingLibrary::retention(), clock_->now()); }

void AppDelegate::startDailyPruning() {
    const std::stop_token token = pruning_.renew();
    QPointer<AppDelegate> self(this);
    Clock* clock = clock_;
    // Starts after the launch has returned, like every task the launch begins.
    spawnOnMain([self, clock, token]() {
        return pruneEveryDay(self, clock, token, [](AppDelegate* d) {
            d->pruneMeetings();
            emit d->pruned();
        });
    });
}

void AppDelegate::setEnginePrepare() {
    QPointer<AppDelegate> self(this);
    engine_->setPrepare([self](EngineClient client) { return pushAIKeys(self, std::move(client)); });
}

void AppDelegate::setAccountChanged() {
    QPointer<AppDelegate> self(this);
    VelmoAccount::shared()->changed = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->accountChanged();
    };
}

void AppDelegate::setAccountAnalytics() { VelmoAccount::shared()->analytics = AccountAnalytics::live(); }

void AppDelegate::startAccountRefresh() { VelmoAccount::shared()->startRefresh(); }

void AppDelegate::startEngine() { engine_->start(); }

void AppDelegate::startUpdateController() {
    QPointer<AppDelegate> self(this);
    AppUpdate::shared().start([self] { return self && self->meeting()->isRunning(); });
}

void AppDelegate::setUpStatusItem() {
    QPointer<AppDelegate> self(this);
    StatusItem::Actions a;
    a.startMeeting = [self](const QString& mode) {
        if (self)
            self->startMeeting(mode == QLatin1String("inperson") ? MeetingMode::inPerson : MeetingMode::remote,
                               ATrigger::menu);
    };
    a.stopMeeting = [self] {
        if (self)
            self->meeting()->stop();
    };
    a.askDirectly = [self] {
        if (self)
            self->askDirectly();
    };
    a.openMain = [self] {
        if (self)
            self->openMain(std::nullopt);
    };
    a.toggleIsland = [self] {
        if (self)
            self->setIslandAlways(!islandAlways());
    };
    a.openSettings = [self] {
        if (self)
            self->openSettings();
    };
    a.sync = [self] {
        if (!self || !self->keeper()->anySource() || self->keeper()->step().has_value())
            return;
        QPointer<IndexKeeper> keeper(self->keeper());
        spawnOnMain([keeper]() { return refreshIndex(keeper); });
    };
    a.update = [] { AppUpdate::shared().restart(AUpdatePlace::menu); };
    a.quit = quitApplication;
    a.aboutToShow = [self] {
        if (self)
            self->refreshMenu();
    };
    statusItem_ = new StatusItem(std::move(a));
    // Without a tray the island's chooser and the guide's last step say how to quit.
    island()->islandModel()->onQuit = quitApplication;
    connect(statusItem_, &StatusItem::hostChanged, this, &AppDelegate::trayChanged);
    statusItem_->show();
    trayChanged();
}

void AppDelegate::trayChanged() {
    const bool hasTray = statusItem_ && statusItem_->hasTray();
    island()->islandModel()->setHasTray(hasTray);
    onboarding()->setHasTray(hasTray);
    if (main_)
        main_->view()->footer()->setHasTray(hasTray);
}

void AppDelegate::setMeetingIslandQuiet() {
    // The island keeps quiet while the user reads the live meeting in the main window.
    QPointer<AppDelegate> self(this);
    meeting()->islandQuiet = [self] { return self && self->main_ && self->main_->showsLive(); };
}

void AppDelegate::setIslandHoldsAsk() {
    // The guide's window may own the typed question (the practice question).
    QPointer<AppDelegate> self(this);
    island()->holdsAsk = [self] {
        return self && self->onboardingWindow_ && self->onboardingWindow_->window() &&
               self->onboardingWindow_->window()->isActive();
    };
}

void AppDelegate::setMeetingOnEnded() {
    QPointer<AppDelegate> self(this);
    meeting()->onEnded = [self](const SavedMeeting& saved) {
        Log::info(QStringLiteral("meeting ended: %1").arg(saved.id));
        if (self)
            self->meetingEnded(saved);
        else if (openAfterMeeting())
            Analytics::send(AnalyticsEvent::meetingNotesOpened(ANotesFrom::afterMeeting, !saved.ledger.isEmpty()));
    };
}

void AppDelegate::registerHotKeys() {
    QPointer<AppDelegate> self(this);
    hotKeys_.push_back(std::make_unique<HotKey>(HotKey::keyCodeM, HotKey::modifiersControlOptionCommand, [self] {
        if (!self)
            return;
        if (self->meeting()->isRunning())
            self->meeting()->stop();
        else
            self->startMeeting(lastMode(), ATrigger::hotkey);
    }));
    hotKeys_.push_back(std::make_unique<HotKey>(HotKey::keyCodeA, HotKey::modifiersControlOptionCommand, [self] {
        if (self)
            self->askDirectly();
    }));
    hotKeys_.push_back(std::make_unique<HotKey>(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [self] {
        if (self)
            self->openMain(std::nullopt);
    }));
}

void AppDelegate::setKeeperBusy() {
    QPointer<AppDelegate> self(this);
    keeper()->busy = [self] { return self && self->meeting()->isRunning(); };
}

void AppDelegate::setModelOnReady() {
    QPointer<AppDelegate> self(this);
    model()->onReady = [self] {
        if (self)
            self->tracker()->modelReady();
    };
}

void AppDelegate::startModelDownload() {
    // The stand-in engine needs no model packs; a build without their digests fetches none.
    if (!modelDigestsConfigured()) {
        Log::info(QStringLiteral("model download: off (no model digests configured)"));
        return;
    }
    if (!ModelManifest::downloadable(ModelManifest::packs(QProcessEnvironment::systemEnvironment(), Paths::home()))) {
        Log::info(QStringLiteral("model download: off (no model host configured)"));
        return;
    }
    model()->start(false);
}

void AppDelegate::setMeetingFirstSync() {
    QPointer<AppDelegate> self(this);
    meeting()->firstSync = [self]() -> std::optional<QString> {
        if (!self || !self->keeper()->firstSync())
            return std::nullopt;
        return self->keeper()->stepLine();
    };
}

void AppDelegate::setMeetingHasSource() {
    QPointer<AppDelegate> self(this);
    const bool noSource = LaunchFlags::present(arguments_, QStringLiteral("--no-source"));
    // None while the index facts are unknown: the meeting keeps the last known answer.
    meeting()->hasSource = [self, noSource]() -> std::optional<bool> {
        if (!self || noSource)
            return false;
        if (!self->keeper()->info().has_value())
            return std::nullopt;
        return self->onboarding()->facts().connectedSource;
    };
}

void AppDelegate::setKeeperCredentials() {
    QPointer<AppDelegate> self(this);
    // The keyring is read on its worker before each push; the main thread never waits on it.
    keeper()->readCredentials = [self]() -> QCoro::Task<void> {
        auto item = std::make_shared<KeychainTokenStore>(QStringLiteral("ai.velmo.github"), QStringLiteral("token"));
        auto reading = SecretWorker::read(item);
        const SecretWorker::Read read = co_await std::move(reading);
        // A keyring that did not answer leaves the token last read.
        if (self && read.answered)
            self->githubToken_ = read.value;
    };
    keeper()->credentials = [self] {
        auto [mode, token] = githubCredentials(self ? self->githubToken_ : std::nullopt);
        return IndexKeeper::GitHubLogin{mode, token};
    };
}

void AppDelegate::startIndexKeeper() { keeper()->start(); }

void AppDelegate::beginChangeTracking() {
    ChangeTracker* t = tracker();
    t->watch(engine_, &EngineProcess::stateChanged);
    MeetingModel* m = meeting();
    t->watch(m, &MeetingModel::stateChanged);
    t->watch(m, &MeetingModel::askingChanged);
    t->watch(m, &MeetingModel::shownChanged);
    IndexKeeper* k = keeper();
    t->watch(k, &IndexKeeper::stepChanged);
    t->watch(k, &IndexKeeper::progressChanged);
    t->watch(k, &IndexKeeper::connectedChanged);
    t->watch(k, &IndexKeeper::builtAtChanged);
    t->watch(k, &IndexKeeper::problemChanged);
    t->watch(k, &IndexKeeper::problemKindChanged);
    t->watch(k, &IndexKeeper::partialChanged);
    t->watch(&AppUpdate::shared(), &AppUpdate::stateChanged);
    // The end of a meeting's notes lifts the block on an owed engine restart.
    t->watch(library(), &MeetingLibrary::meetingsChanged);
}

void AppDelegate::showIslandIfAlways() {
    if (islandAlways())
        showIsland();
}

void AppDelegate::openFirstWindow() {
    LaunchFacts facts;
    facts.askMicOnLaunch = Preferences::flag(UserDefaults::standard(), Preferences::askMicOnLaunch);
    facts.loginItem = loginItem_;
    facts.progressFinished = progressAtLaunch_;
    facts.mainAllowed = mainAllowedAtLaunch();
    switch (chooseFirstWindow(facts)) {
    case FirstWindow::onboardingListen:
        UserDefaults::standard().remove(QStringLiteral("onboarding.askMicOnLaunch"));
        showOnboarding(false, QStringLiteral("listen"));
        askForMicrophone();
        break;
    case FirstWindow::none:
        break;
    case FirstWindow::main:
        showMain();
        break;
    case FirstWindow::onboardingResume:
        showOnboarding(false, QString());
        break;
    case FirstWindow::firstLaunch: {
        const std::stop_token token = firstLaunchTask_.renew();
        QPointer<AppDelegate> self(this);
        spawnOnMain([self, token]() -> QCoro::Task<void> {
            if (self)
                co_await self->firstLaunch(token);
        });
        break;
    }
    }
}

namespace {

// The debug channel's connect commands: the link's next authorisation address is written
// to `path` (atomically, UTF-8, a write failure ignored) instead of being opened in the
// browser; later addresses go to the browser again.
template <class Link>
void connectWritingAddress(Link* link, const QString& path) {
    auto used = std::make_shared<bool>(false);
    link->open = [previous = link->open, used, path](const QUrl& url) {
        if (*used) {
            previous(url);
            return;
        }
        *used = true;
        // Synced on the file writer's thread, never the main thread's.
        FileWriter::shared().write(path, url.toString(QUrl::FullyEncoded).toUtf8(), &DocumentFile::write);
    };
    link->connect();
}

// Runs an export flag's work and ends the process through the normal shutdown either
// way: with status 0 when the images were written, else with status 1 and the reason in
// the log and on standard error.
void exportThenQuit(const QString& what, const std::function<void()>& run) {
    int status = 0;
    try {
        run();
    } catch (const PlatformError& e) {
        const QString reason = QStringLiteral("%1 failed: %2").arg(what, e.description);
        Log::info(reason);
        std::fprintf(stderr, "velmo: %s\n", qPrintable(reason));
        status = 1;
    }
    QMetaObject::invokeMethod(qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

}  // namespace

void AppDelegate::handleLaunchFlags() {
    const QStringList& args = arguments_;
    if (auto mode = LaunchFlags::mode(args))
        UserDefaults::standard().set(QStringLiteral("meetingMode"), *mode);
    if (LaunchFlags::present(args, QStringLiteral("--debug-control")))
        listenForDebugCommands();
    if (auto path = LaunchFlags::argument(args, QStringLiteral("--replay"))) {
        Log::info(QStringLiteral("replay: %1").arg(*path));
        replay(lastMode(), *path);
    }
    if (LaunchFlags::present(args, QStringLiteral("--listen")))
        startMeeting(lastMode(), ATrigger::menu);
    refreshMenu();
    if (auto question = LaunchFlags::argument(args, QStringLiteral("--ask"))) {
        meeting()->beginAsking();
        meeting()->setQuery(*question);
        meeting()->ask();
    }
    // The exports come last and end the process; with both flags only the eyes are drawn.
    if (auto folder = LaunchFlags::argument(args, QStringLiteral("--export-eyes")))
        exportThenQuit(QStringLiteral("export-eyes"), [&] { BrandImages::exportEyes(*folder); });
    else if (auto folder = LaunchFlags::argument(args, QStringLiteral("--export-brand")))
        exportThenQuit(QStringLiteral("export-brand"), [&] { BrandImages::exportBrand(*folder); });
}

QCoro::Task<void> AppDelegate::firstLaunch(std::stop_token token) {
    // Waits for the engine's first index report: at most 30 checks 0.2 s apart.
    QPointer<AppDelegate> self(this);
    Clock* clock = clock_;
    for (int check = 0; check < firstLaunchChecks; ++check) {
        if (!self || token.stop_requested())
            co_return;
        if (self->indexInfoKnown())
            break;
        try {
            co_await clock->sleepContinuous(firstLaunchSleepMs, token);
        } catch (const Cancelled&) {
            // A cancelled sleep counts as elapsed.
        }
    }
    if (!self || token.stop_requested())
        co_return;
    self->finishFirstLaunch();
}

bool AppDelegate::indexInfoKnown() const { return keeper_ && keeper_->info().has_value(); }

void AppDelegate::finishFirstLaunch() {
    const OnboardingFacts facts = onboarding()->facts();
    if (facts.micAuthorized && facts.connectedSource) {
        OnboardingProgress done;
        done.step = OnboardingStep::done;
        done.finished = true;
        onboarding()->setProgress(done);
        Log::info(QStringLiteral("onboarding skipped: already set up"));
        if (mainAllowedAtLaunch())
            showMain();
        return;
    }
    showOnboarding(false, QString());
}

// ---------------------------------------------------------------------------------------
// Reopen and quit

bool AppDelegate::applicationShouldHandleReopen() {
    const std::optional<bool> finished = storedProgressFinished();
    if (finished.value_or(false))
        showMain();
    else
        showOnboarding(false, QString());
    return false;
}

void AppDelegate::openURLs(const QStringList& urls) {
    // The browser's sign-in callback finishes the attempt that waits for it.
    for (const QString& url : urls)
        VelmoAccount::shared()->handleCallback(QUrl(url));
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    pruning_.cancel();
    firstLaunchTask_.cancel();
    // The main window closes as a user closes it: a title still being typed on its page is
    // handed over then, and reaches the meeting's file with the last writes below.
    if (main_)
        main_->close();
    Log::info(QStringLiteral("quit: closing recording"));
    closeRecordingForQuit();
    Log::info(QStringLiteral("quit: stopping meeting"));
    stopMeeting();
    // The stopped meeting's notes, and the words it was still transcribing, come from the
    // engine that is about to stop: only what was asked of it is waited for.
    if (meeting_)
        meeting_->waitForNotes(quitNotesWaitMs);
    // The last chance for what a full disk kept in memory: each record is tried again on
    // the writer, behind the meeting's last writes (its end among them).
    const bool hadUnsaved = library_ && library_->hasUnsavedRecords();
    if (library_ && library_->hasUnsaved())
        library_->saveUnsaved();
    // The quit waits for all of them, within one bound, and what the disk still holds then
    // is named in the log and goes the way of a record that could not be written, to the
    // keep.
    if (library_ && library_->writesPending() > 0) {
        Log::info(QStringLiteral("quit: waiting for meeting writes"));
        if (!library_->finishWrites(quitWritesWaitMs))
            Log::info(QStringLiteral("quit: meeting writes left to the disk"));
    }
    if (hadUnsaved && library_ && !library_->hasUnsavedRecords())
        Log::info(QStringLiteral("quit: unsaved meetings written"));
    if (library_ && library_->hasUnsaved()) {
        // A meeting that ended stays marked as ended when even the retry failed. What the
        // meetings folder still refuses (a disk that turned read-only) is kept in the state
        // folder, and the next launch writes it back; the quit waits for the keep's copies
        // within their own bound.
        if (!library_->keepUnsaved())
            Log::info(QStringLiteral("quit: meetings left unsaved"));
        else if (library_->hasUnsavedRecords())
            Log::info(QStringLiteral("quit: unsaved meetings kept in ") + Paths::display(library_->keep()));
        if (library_->vault() && library_->vault()->hasUnsaved())
            Log::info(QStringLiteral("quit: voice prints left unsaved"));
    }
    // Settings and voice prints changed until now wait their turn on the file writer; what
    // it still holds past the bound is named in the log and begun no more.
    if (FileWriter::shared().pending() > 0) {
        Log::info(QStringLiteral("quit: waiting for file writes"));
        if (!FileWriter::shared().flush(quitFileWritesWaitMs)) {
            FileWriter::shared().stop();
            Log::info(QStringLiteral("quit: file writes left to the disk"));
        }
    }
    Log::info(QStringLiteral("quit: stopping engine"));
    stopEngine();
    flushAnalytics();
    Log::info(QStringLiteral("quit: done"));
}

void AppDelegate::closeRecordingForQuit() {
    if (meeting_)
        meeting_->closeRecordingForQuit();
}

void AppDelegate::stopMeeting() {
    if (meeting_)
        meeting_->stop();
}

void AppDelegate::stopEngine() { engine_->stop(); }

void AppDelegate::flushAnalytics() {
    // The last events of a short run would otherwise never leave: send them and wait a
    // little, while the engine is already stopping.
    if (!Analytics::started())
        return;
    Log::info(Analytics::drain(analyticsQuitWaitMs) ? QStringLiteral("quit: usage events sent")
                                                    : QStringLiteral("quit: usage events left unsent"));
}

void AppDelegate::replay(MeetingMode mode, const QString& path) {
    // Like every start, it waits for the saved meetings.
    if (!library()->isLoaded() || library()->isRecovering()) {
        waitToStart([this, mode, path] { replay(mode, path); });
        return;
    }
    // A remote meeting's file is the other side of the call; an in-person one has no side.
    const std::optional<Speaker> side = mode == MeetingMode::remote ? std::optional<Speaker>(Speaker::them) : std::nullopt;
    meeting()->start(mode, std::make_shared<FileSource>(path, side, clock_), false, false, ATrigger::menu);
}

void AppDelegate::listenForDebugCommands() {
    if (debug_)
        return;
    QPointer<AppDelegate> self(this);
    // Every target holds the shell weakly: a command after it is gone does nothing.
    auto meetingDo = [self](std::function<void(MeetingModel*)> fn) {
        return [self, fn] {
            if (self)
                fn(self->meeting());
        };
    };
    DebugControl::Targets t;
    t.togglePause = meetingDo([](MeetingModel* m) { m->togglePause(); });
    t.stop = meetingDo([](MeetingModel* m) { m->stop(); });
    t.proposeEnd = meetingDo([](MeetingModel* m) { m->proposeEnd(); });
    t.start = [self](MeetingMode mode) {
        if (self)
            self->startMeeting(mode, ATrigger::menu);
    };
    t.lastMode = [] { return lastMode(); };
    t.rememberMode = [](MeetingMode mode) { UserDefaults::standard().set(QStringLiteral("meetingMode"), rawValue(mode)); };
    t.replay = [self](MeetingMode mode, QString path) {
        if (self)
            self->replay(mode, path);
    };
    t.ask = [self](QString text) {
        if (!self)
            return;
        self->meeting()->beginAsking();
        self->meeting()->setQuery(text);
        self->meeting()->ask();
    };
    t.beginAsking = meetingDo([](MeetingModel* m) { m->beginAsking(); });
    t.settings = [self](QString pane) {
        if (self)
            self->windows_->showSettings(pane);
    };
    t.settingsClose = [self] {
        if (self)
            self->windows_->closeSettings();
    };
    t.typing = [self](QString text) {
        if (!self)
            return;
        self->meeting()->beginAsking();
        self->meeting()->setQuery(text);
    };
    t.selectAllInPanel = [self] {
        if (!self || !self->island_)
            return;
        // The panel's focused text field, if any, selects all of its text.
        if (QObject* focused = self->island_->panel()->activeFocusItem())
            QMetaObject::invokeMethod(focused, "selectAll");
    };
    t.close = meetingDo([](MeetingModel* m) { m->close(); });
    t.toggleHistory = meetingDo([](MeetingModel* m) { m->toggle(MeetingModel::Shown::history()); });
    t.toggleChooser = meetingDo([](MeetingModel* m) { m->toggle(MeetingModel::Shown::chooser()); });
    t.flipPresenting = meetingDo([](MeetingModel* m) { m->setPresenting(!m->presenting()); });
    t.rewrite = [self](QString id) {
        if (self)
            self->meeting()->rewriteNotes(id);
    };
    t.slack = [self](QString channel, QString author, QString text) {
        if (self)
            self->meeting()->fromSlack(channel, author, text);
    };
    t.hover = [self](bool in) {
        if (self)
            self->meeting()->hover(in);
    };
    t.hoverPill = [self](bool in) {
        if (self)
            self->meeting()->hoverPill(in);
    };
    t.look = [self](int position) {
        if (!self)
            return;
        const QList<MeetingBlock> trail = self->meeting()->trail();
        if (position >= 0 && position < trail.size())
            self->meeting()->look(trail[position].id);
    };
    t.move = [self](double x, double y) {
        if (self)
            self->island()->moveToTopCenter(QPointF(x, y));
    };
    t.notice = [self] {
        if (self)
            self->copyNotice();
    };
    t.probeCall = [self] {
        if (self)
            self->onboarding()->probeCallAudio();
    };
    t.listenPreview = [self](QString state) {
        if (self)
            self->onboarding()->preview(state);
    };
    t.modelState = [self](QString name) {
        if (!self)
            return;
        static const QHash<QString, ModelDownload::State> states{
            {QStringLiteral("expensive"), ModelDownload::State::waiting(ModelGate::expensive())},
            {QStringLiteral("space"), ModelDownload::State::waiting(ModelGate::space(1'300'000'000))},
            {QStringLiteral("offline"), ModelDownload::State::waiting(ModelGate::offline())},
            {QStringLiteral("later"), ModelDownload::State::later()},
            {QStringLiteral("failed"), ModelDownload::State::failed(QStringLiteral("서버가 503로 답했어요"))},
            {QStringLiteral("downloading"), ModelDownload::State::downloading()},
        };
        if (const auto it = states.find(name); it != states.end())
            self->model()->show(*it);
    };
    t.refresh = [self] {
        if (self)
            spawnOnMain([keeper = QPointer<IndexKeeper>(self->keeper())]() { return refreshIndex(keeper); });
    };
    t.syncCheck = [self] {
        if (self)
            spawnOnMain([keeper = QPointer<IndexKeeper>(self->keeper())]() { return checkIndex(keeper); });
    };
    t.rebuild = [self](QString repo, std::optional<QString> branch) {
        if (!self)
            return;
        spawnOnMain([keeper = QPointer<IndexKeeper>(self->keeper()), repo, branch]() -> QCoro::Task<void> {
            if (keeper)
                co_await keeper->rebuild(repo, branch, false);
        });
    };
    t.aiKey = [self](QString name, QString value) {
        if (!self)
            return;
        const std::optional<AIKeys::Name> key = AIKeys::fromRawValue(name);
        if (!key)
            return;
        // Written on the keyring's worker: the main thread waits on no keyring.
        spawnNow([self, key = *key, value]() -> QCoro::Task<void> {
            auto writing = SecretWorker::run<bool>([key, value] {
                try {
                    if (value == QLatin1String("-"))
                        AIKeys::remove(key);
                    else
                        AIKeys::save(value, key);
                } catch (...) {
                    // Store errors are dropped: the command has no reply.
                }
                return true;
            });
            co_await std::move(writing);
            if (!self)
                co_return;
            if (const std::optional<EngineClient> client = self->engine_->client())
                spawnOnMain([self, c = *client]() { return pushAIKeys(self, c); });
        });
    };
    t.update = [](std::optional<QString> version) { AppUpdate::shared().show(version); };
    t.signIn = [] { VelmoAccount::shared()->signIn(ASignInWith::google); };
    t.signInCancel = [] { VelmoAccount::shared()->cancelSignIn(); };
    // The main window and its selection.
    auto mainDo = [self](std::function<void(MainWindowController*)> fn) {
        return [self, fn] {
            if (self)
                fn(self->mainWindow());
        };
    };
    t.main = mainDo([](MainWindowController* w) { w->show(std::nullopt, std::nullopt, true); });
    t.mainClose = mainDo([](MainWindowController* w) { w->close(); });
    t.search = [self](QString text) {
        if (self)
            self->mainWindow()->selection()->setQuery(text);
    };
    t.select = [self](QString id) {
        if (self)
            self->mainWindow()->selection()->setId(id.isEmpty() ? std::nullopt : std::optional(id));
    };
    t.view = [self](QString view) {
        if (self)
            self->mainWindow()->selection()->setView(SideViews::fromRaw(view));
    };
    t.focus = [self](QString meeting, QString question) {
        if (self)
            self->mainWindow()->show(meeting, question, true);
    };
    t.size = [self](double width, double height) {
        if (self)
            self->mainWindow()->resize(width, height);
    };
    t.click = [self](double x, double y) {
        if (self)
            self->mainWindow()->debugClick(x, y);
    };
    t.onboarding = [self](QString step) {
        if (!self)
            return;
        if (step.isEmpty())
            self->onboarding()->restart();
        self->onboardingWindow()->show(false, OnboardingSteps::fromName(step));
    };
    t.onboardingClose = [self] {
        if (self && self->onboardingWindow_)
            self->onboardingWindow_->close();
    };
    t.linearConnect = [self](QString path) {
        if (self && !path.isEmpty())
            connectWritingAddress(self->keeper()->linear(), path);
    };
    t.linearPreview = [self](QString state) {
        if (self)
            self->previewLinear(state);
    };
    t.gdriveConnect = [self](QString path) {
        if (self && !path.isEmpty())
            connectWritingAddress(self->keeper()->gdrive(), path);
    };
    t.gdrivePreview = [self](QString state) {
        if (self)
            self->previewGDrive(state);
    };
    t.stateLine = [self] {
        if (!self)
            return DebugCommand::stateLine(MeetingState::idle(), std::nullopt);
        return DebugCommand::stateLine(self->meeting()->state(), self->meeting()->trouble());
    };
    debug_ = new DebugControl(std::move(t), this);
    notifications_ = new DistributedNotifications(QDBusConnection::sessionBus(), this);
    const std::optional<QString> channel = LaunchFlags::argument(arguments_, QStringLiteral("--debug-channel"));
    debug_->listen(notifications_, channel);
}

void AppDelegate::previewLinear(const QString& state) {
    const ConnectorPreview::Linear p = ConnectorPreview::linear(state, clock_->now());
    keeper()->setLinearTeamsPreview(p.teams);
    keeper()->setLinearPreview(p.info);
    keeper()->linear()->preview(p.connection, p.lost, p.phase);
}

void AppDelegate::previewGDrive(const QString& state) {
    const ConnectorPreview::GDrive p = ConnectorPreview::gdrive(state, clock_->now());
    keeper()->setGDriveDrivesPreview(p.drives);
    keeper()->setGDrivePreview(p.info);
    keeper()->gdrive()->preview(p.connection, p.lost, p.phase);
}

void AppDelegate::applyMotionFlags() {
    Motion::shared().setForcedReduceMotion(LaunchFlags::present(arguments_, QStringLiteral("--reduce-motion")));
    Motion::shared().watchDesktop();
}

// ---------------------------------------------------------------------------------------
// Windows

void AppDelegate::showMain() { windows_->showMain(std::nullopt, std::nullopt, true); }

void AppDelegate::openSettings() { mainWindow()->openSettings(SettingsPane::account); }

MainWindowController* AppDelegate::mainWindow() {
    if (main_)
        return main_;
    main_ = new MainWindowController(library(), meeting(), mainActions(), settingsContext(), &UserDefaults::standard(),
                                     clock_, this);
    // The guide's unfinished tasks, their dismissal and the permission refresh come from
    // the guide's model; the sync state feeds the compact bar and the footer.
    QPointer<AppDelegate> self(this);
    MainGuide guide;
    guide.tasks = [self] { return self ? self->onboarding()->leftovers() : QList<OnboardingLeftover>{}; };
    guide.dismiss = [self](const OnboardingLeftover& l) {
        if (self)
            self->onboarding()->dismiss(l);
    };
    guide.refreshPermissions = [self] {
        if (self)
            self->onboarding()->refreshPermissions();
    };
    guide.syncing = [self] { return self && self->keeper()->step().has_value(); };
    main_->view()->setGuide(std::move(guide));
    main_->quit = quitApplication;
    main_->view()->footer()->setHasTray(!statusItem_ || statusItem_->hasTray());
    main_->view()->footer()->setKeeper(keeper());
    main_->view()->setUpdate(&AppUpdate::shared());
    connect(keeper(), &IndexKeeper::stepChanged, main_->view(), &MainViewModel::refresh);
    connect(onboarding(), &OnboardingModel::progressChanged, main_->view(), &MainViewModel::refresh);
    connect(onboarding(), &OnboardingModel::factsChanged, main_->view(), &MainViewModel::refresh);
    return main_;
}

MainActions AppDelegate::mainActions() {
    QPointer<AppDelegate> self(this);
    MainActions a;
    a.start = [self] {
        if (self)
            self->startMeeting(lastMode(), ATrigger::main);
    };
    a.stop = [self] {
        if (self)
            self->meeting()->stop();
    };
    a.ask = [self] {
        if (self)
            self->askDirectly();
    };
    a.copyNotice = [self] {
        if (self)
            self->copyNotice();
    };
    a.rewriteNotes = [self](const QString& id) {
        if (self)
            self->meeting()->rewriteNotes(id);
    };
    a.dismissFailure = [self] {
        if (self)
            self->dismissFailure();
    };
    a.fixLeftover = [self](const OnboardingLeftover& leftover) {
        if (self)
            self->fixLeftover(leftover);
    };
    a.afterSignIn = [self](bool succeeded) {
        if (self)
            self->afterSignIn(succeeded);
    };
    return a;
}

void AppDelegate::showOnboarding(bool restart, const QString& step) {
    // The guide restarts here, once, whichever window shows it.
    if (restart)
        onboarding()->restart();
    windows_->showOnboarding(restart, step);
}

void AppDelegate::syncNow() {
    QPointer<IndexKeeper> keeper(this->keeper());
    spawnOnMain([keeper]() { return refreshIndex(keeper); });
}

void AppDelegate::resetIsland() {
    // Forgets the dragged place; a shown island goes back to its default place at once.
    if (island_)
        island_->resetPosition();
    else
        UserDefaults::standard().remove(Preferences::islandAnchor);
}

void AppDelegate::applyIslandAlways(bool on) {
    // The preference is written by the caller; off leaves a busy island alone.
    if (on)
        showIsland();
    else if (!islandHasWork())
        hideIsland();
}

void AppDelegate::restartOnboarding() { showOnboarding(true, QString()); }

IslandController* AppDelegate::island() {
    if (island_)
        return island_;
    QPointer<AppDelegate> self(this);
    island_ = new IslandController(
        meeting(), clock_,
        [self](MeetingMode mode) {
            if (self)
                self->startMeeting(mode, ATrigger::island);
        },
        [self](std::optional<QString> question) {
            if (self)
                self->openMain(question);
        },
        [self] {
            if (self)
                self->setIslandAlways(false);
        },
        this);
    island_->reducesMotion = [] { return Motion::shared().reducesMotion(); };
    return island_;
}

void AppDelegate::showIsland() { island()->show(); }

void AppDelegate::hideIsland() {
    if (island_)
        island_->hide();
}

void AppDelegate::askForMicrophone() { windows_->turnOnMic(); }

bool AppDelegate::mainAllowedAtLaunch() const { return LaunchWindow::showsMain(arguments_, loginItem_); }

std::optional<bool> AppDelegate::storedProgressFinished() const {
    return LaunchProgress::finished(UserDefaults::standard());
}

}  // namespace velmo
