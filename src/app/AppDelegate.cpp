#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/LaunchFlags.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

// A plain mark for the tray until the brand mark and the status menu take its place.
QIcon placeholderIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x22, 0x22, 0x22));
    painter.drawRoundedRect(QRectF(4, 10, 56, 44), 20, 20);
    painter.setBrush(QColor(0xff, 0xc8, 0x5a));
    painter.drawEllipse(QRectF(18, 24, 10, 14));
    painter.drawEllipse(QRectF(36, 24, 10, 14));
    painter.end();
    return QIcon(pixmap);
}

// Repeats the retention pruning every day for as long as the delegate exists.
QCoro::Task<void> pruneEveryDay(QPointer<AppDelegate> delegate, Clock* clock, std::stop_token token,
                                std::function<void(AppDelegate*)> prune) {
    for (;;) {
        try {
            co_await clock->sleep(AppDelegate::pruneIntervalMs, token);
        } catch (const Cancelled&) {
            // A cancelled sleep counts as elapsed; the loop ends with its delegate.
        }
        if (!delegate || token.stop_requested())
            co_return;
        prune(delegate.data());
    }
}

}  // namespace

AppDelegate::AppDelegate(QStringList arguments, Clock* clock, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), clock_(clock) {
    makeEngine();
}

AppDelegate::~AppDelegate() {
    pruning_.cancel();
    firstLaunchTask_.cancel();
}

bool AppDelegate::launchedAsLoginItem() { return qEnvironmentVariable("VELMO_LOGIN_ITEM") == QLatin1String("1"); }

bool AppDelegate::islandAlways() { return UserDefaults::standard().boolOr(QStringLiteral("islandAlways"), true); }

bool AppDelegate::openAfterMeeting() {
    return UserDefaults::standard().boolOr(QStringLiteral("openAfterMeeting"), true);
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

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_)
        return;
    launched_ = true;
    noteLoginItem();
    startAnalytics();
    readOnboardingProgress();
    sendLaunchEvents();
    makeLibrary();
    recoverUnfinishedMeetings();
    pruneMeetings();
    startDailyPruning();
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
    handleLaunchFlags();
    Log::info(QStringLiteral("launch finished"));
    emit launchFinished();
}

void AppDelegate::makeEngine() {
    // engine = EngineProcess() (engine link), owned for the life of the process.
}

void AppDelegate::noteLoginItem() {
    loginItem_ = launchedAsLoginItem();
    if (loginItem_)
        Log::info(QStringLiteral("launched as login item"));
}

void AppDelegate::startAnalytics() {
    // Analytics::start() (analytics client).
}

void AppDelegate::readOnboardingProgress() { progressAtLaunch_ = storedProgressFinished(); }

void AppDelegate::sendLaunchEvents() {
    // Analytics::launched(loginItem_, firstLaunch: !progressAtLaunch_.has_value()).
}

void AppDelegate::makeLibrary() {
    // library(): MeetingStore (--meetings-dir or standard) + VoiceVault, loading every saved meeting.
}

void AppDelegate::recoverUnfinishedMeetings() {
    // library.recoverUnfinished(quietFor: unfinishedQuietSeconds, now: clock_->now()).
}

void AppDelegate::pruneMeetings() {
    // library.prune(keeping: MeetingLibrary::retention() from "meetingRetention", now: clock_->now()).
}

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
    // engine.prepare = on the main thread, await keeper.pushAIKeys(to: client) (weak self; none: return).
}

void AppDelegate::setAccountChanged() {
    // VelmoAccount::shared().changed = await accountChanged() (weak self).
}

void AppDelegate::setAccountAnalytics() {
    // VelmoAccount::shared().analytics = AccountAnalytics::live.
}

void AppDelegate::startAccountRefresh() {
    // spawnOnMain: await VelmoAccount::shared().refresh().
}

void AppDelegate::startEngine() {
    // engine.start().
}

void AppDelegate::startUpdateController() {
    // AppUpdate::shared().start(busy: meeting.isRunning, false without the delegate).
}

void AppDelegate::setUpStatusItem() {
    // The status menu replaces this placeholder: an icon with a quit item.
    statusItem_ = new QSystemTrayIcon(placeholderIcon(), this);
    statusItem_->setToolTip(QStringLiteral("Velmo"));
    statusMenu_ = new QMenu();
    QAction* quit = statusMenu_->addAction(QStringLiteral("Velmo 종료"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    statusItem_->setContextMenu(statusMenu_);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        statusItem_->show();
        Log::info(QStringLiteral("status item shown"));
    } else {
        Log::info(QStringLiteral("status item: no system tray on this desktop"));
    }
}

void AppDelegate::setMeetingIslandQuiet() {
    // meeting.islandQuiet = main.showsLive (false without the delegate); first use makes the meeting model.
}

void AppDelegate::setIslandHoldsAsk() {
    // island.holdsAsk = the onboarding window exists and is visible; first use makes the island.
}

void AppDelegate::setMeetingOnEnded() {
    // meeting.onEnded(saved): when openAfterMeeting(), notes-opened event and main.show(saved.id, focus: false).
}

void AppDelegate::registerHotKeys() {
    // hotKeys: Ctrl+Alt+Super+M start/stop, +A askDirectly(), +T openMain(at: none).
}

void AppDelegate::setKeeperBusy() {
    // keeper.busy = meeting.isRunning (false without the delegate); first use makes the index keeper.
}

void AppDelegate::setModelOnReady() {
    // model.onReady = meeting running ? restartForModel = true : restartWithModel(); first use makes ModelDownload.
}

void AppDelegate::startModelDownload() {
    // model.start(force: false).
}

void AppDelegate::setMeetingFirstSync() {
    // meeting.firstSync = keeper.firstSync present ? keeper.stepLine : none.
}

void AppDelegate::setMeetingHasSource() {
    // meeting.hasSource = !--no-source && (keeper.info none || onboarding facts report a connected source).
}

void AppDelegate::setKeeperCredentials() {
    // keeper.credentials = githubCredentials().
}

void AppDelegate::startIndexKeeper() {
    // keeper.start().
}

void AppDelegate::beginChangeTracking() {
    // The change-tracking loop over the models (status menu, island, meeting end, index data).
}

void AppDelegate::showIslandIfAlways() {
    if (islandAlways())
        showIsland();
}

void AppDelegate::openFirstWindow() {
    LaunchFacts facts;
    facts.askMicOnLaunch = UserDefaults::standard().boolValue(QStringLiteral("onboarding.askMicOnLaunch")).value_or(false);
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

void AppDelegate::handleLaunchFlags() {
    // LaunchFlags: --mode, --replay, --listen, refreshMenu(), --ask, --debug-control, --export-eyes, --export-brand.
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
            co_await clock->sleep(firstLaunchSleepMs, token);
        } catch (const Cancelled&) {
            // A cancelled sleep counts as elapsed.
        }
    }
    if (!self || token.stop_requested())
        co_return;
    self->finishFirstLaunch();
}

bool AppDelegate::indexInfoKnown() const {
    // keeper.info != none.
    return false;
}

void AppDelegate::finishFirstLaunch() {
    // When onboarding.model.facts report a connected source and microphone access: store the
    // finished progress, log "onboarding skipped: already set up" and, if mainAllowedAtLaunch(),
    // showMain(); otherwise:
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
    for (const QString& url : urls) {
        Q_UNUSED(url);
        // VelmoAccount::shared() finishes a browser sign-in with the callback address.
    }
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    pruning_.cancel();
    firstLaunchTask_.cancel();
    Log::info(QStringLiteral("quit: closing recording"));
    closeRecordingForQuit();
    Log::info(QStringLiteral("quit: stopping meeting"));
    stopMeeting();
    Log::info(QStringLiteral("quit: stopping engine"));
    stopEngine();
    Log::info(QStringLiteral("quit: done"));
}

void AppDelegate::closeRecordingForQuit() {
    // meeting.closeRecordingForQuit(): the running recording's audio is completed.
}

void AppDelegate::stopMeeting() {
    // meeting.stop().
}

void AppDelegate::stopEngine() {
    // engine.stop(): the engine process is terminated.
}

// ---------------------------------------------------------------------------------------
// Windows

void AppDelegate::showMain() {
    // main.show(meeting: none, question: none, focus: true).
}

void AppDelegate::showOnboarding(bool restart, const QString& step) {
    Q_UNUSED(restart);
    Q_UNUSED(step);
    // onboarding.show(restart:, step:).
}

void AppDelegate::showIsland() {
    // island.place(island.size), then order the panel to the front without activating.
}

void AppDelegate::askForMicrophone() {
    // spawnOnMain: await onboarding.model.turnOnMic().
}

bool AppDelegate::mainAllowedAtLaunch() const { return LaunchWindow::showsMain(arguments_, loginItem_); }

std::optional<bool> AppDelegate::storedProgressFinished() const {
    // OnboardingStore::load(UserDefaults::standard()): none when missing or unreadable, else its `finished`.
    return std::nullopt;
}

}  // namespace velmo
