#pragma once
// The composition root. It makes every long-lived object on first use, wires them with
// the callbacks they need, and runs the launch, reopen and quit handling in their fixed
// order. Every callback and task it hands out holds it weakly (QPointer).
#include <QObject>
#include <QStringList>
#include <optional>

#include <functional>
#include <memory>
#include <vector>

#include "analytics/AnalyticsEvent.h"
#include "app/ShellRules.h"
#include "app/ShellWindows.h"
#include "meeting/MeetingMode.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class AIKeyCheck;
class ChangeTracker;
class EngineProcess;
class DebugControl;
class DistributedNotifications;
class HotKey;
class IslandController;
class MainWindowController;
struct MainActions;
class HousekeepingLock;
class IndexKeeper;
class MeetingLibrary;
class MeetingModel;
struct SavedMeeting;
class ModelDownload;
class OnboardingModel;
class OnboardingWindowController;
class SettingsContext;
class StatusItem;
class VoiceVault;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `arguments` are the process arguments, the program first.
    explicit AppDelegate(QStringList arguments, Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~AppDelegate() override;

    // Toolkit events. The launch runs once from a zero-delay timer after the event loop
    // has started; reopen comes from a later plain launch; terminate runs at quit.
    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();
    // velmo: addresses (the sign-in callback) given to this launch or handed over.
    void openURLs(const QStringList& urls);

    // Launched from the XDG autostart entry, whose command sets VELMO_LOGIN_ITEM=1.
    static bool launchedAsLoginItem();
    // Has `check` look at the stored key whenever the application becomes active: a key
    // changed in a terminal meanwhile is seen when the user comes back.
    static void lookAtKeyOnActivation(AIKeyCheck* check);
    // "islandAlways" and "openAfterMeeting": on when missing or not a Boolean.
    static bool islandAlways();
    static bool openAfterMeeting();

    // Which window the launch opens first.
    enum class FirstWindow {
        onboardingListen,  // after a microphone-permission reset: onboarding at the listening step
        none,              // no window (login item, or a scripted launch)
        main,              // the main window
        onboardingResume,  // onboarding where it stopped
        firstLaunch,       // wait for the engine's index report, then decide (firstLaunch())
    };
    struct LaunchFacts {
        bool askMicOnLaunch = false;
        bool loginItem = false;
        std::optional<bool> progressFinished;  // none: no onboarding progress stored
        bool mainAllowed = true;               // LaunchWindow::showsMain for this launch
    };
    static FirstWindow chooseFirstWindow(const LaunchFacts& facts);

    bool loginItem() const { return loginItem_; }
    bool launched() const { return launched_; }
    // Whether this process may repair, prune and clean the archive: set before the launch
    // (false for an instance running beside the owner of the bus name); the launch also
    // needs the housekeeping lock in the data folder.
    void setMayKeepHouse(bool may) { mayKeepHouse_ = may; }
    // The housekeeping lock, as the launch took it off the main thread (none: its disk did
    // not answer, and the house is not kept); without one, the launch takes it itself.
    void setHousekeeping(std::unique_ptr<HousekeepingLock> lock);
    // Why no meeting may start in this process (its data folder cannot be written): the
    // live-meeting model refuses to start and the start controls say so. Set before the
    // launch; empty: meetings start.
    void setStartBlocker(const QString& reason);
    bool keepsHouse() const;
    StatusItem* statusItem() const { return statusItem_; }

    // Long-lived objects, each made on first use and owned for the life of the process.
    EngineProcess* engine() const { return engine_; }
    VoiceVault* vault();
    MeetingLibrary* library();
    // Removes the temporary files that cut-off writes left in Velmo's own folders (launch).
    void settleWholeFiles();
    MeetingModel* meeting();
    IndexKeeper* keeper();
    ModelDownload* model();
    // The island, made on first use (during launch) and kept for the life of the process.
    IslandController* island();
    // The debug control channel, present only after "--debug-control".
    DebugControl* debugControl() const { return debug_; }
    // The debug channel's connector card previews (see ConnectorPreview): the keeper's
    // preview values and the link's connection, lost flag and phase for a state name.
    void previewLinear(const QString& state);
    void previewGDrive(const QString& state);
    // The guide's model, made on first use with the keeper, then handed the meeting and
    // the model download.
    OnboardingModel* onboarding();
    // The guide's window, made on first use with the guide's model and kept.
    OnboardingWindowController* onboardingWindow();
    // The models and shell actions the settings, the guide's window and the main window
    // share; built once.
    SettingsContext* settingsContext();
    // The main window's controller, made on first use and kept for the life of the process.
    MainWindowController* mainWindow();
    // The shell's closures the main window's views call.
    MainActions mainActions();

    // The windows the shell drives: the desktop's own unless a test hands in others.
    void setWindows(std::unique_ptr<ShellWindows> windows);
    ShellWindows& windows() { return *windows_; }
    // Whether the user has a session token. No account service exists in this build, so
    // the sign-in gate stays open until one is handed in.
    std::function<bool()> hasSessionToken = [] { return true; };

    // Shell operations (status menu, hot keys, launch flags, and the views that come later).
    void startMeeting(MeetingMode mode, ATrigger trigger);
    // Whether a start waits for the saved meetings to be read and repaired.
    bool startWaits() const { return static_cast<bool>(waitingStart_); }
    // The main window at the question's own meeting when it is known, else at the live one.
    void openMain(const std::optional<QString>& question);
    void askDirectly();
    void setIslandAlways(bool on);
    bool islandHasWork();
    void refreshMenu();
    // Without a session token: holds `action` (dropping one held before), opens the
    // sign-in prompt for `ask` and returns true, so the caller stops.
    bool needsSignIn(SignInAsk ask, std::function<void()> action);
    // The sign-in prompt ended: the held action runs when it succeeded, and is dropped.
    void afterSignIn(bool succeeded);
    bool holdsSignInAction() const { return static_cast<bool>(afterSignIn_); }
    // Why the engine may not restart now, or none (used by restartEngine and the restart
    // owed after a model download or an account change).
    std::optional<QString> restartBlocker();
    // Does nothing while restartBlocker() names a reason; else a full restart.
    void restartEngine();
    // The account changed (sign-in, sign-out, expiry): the running engine gets the keys of
    // the current session; one never launched is started, or owed a restart during a meeting.
    QCoro::Task<void> accountChanged();
    // A meeting ended with questions: open it unless "openAfterMeeting" is off.
    void meetingEnded(const SavedMeeting& saved);
    // Puts the attendee notice on the clipboard.
    void copyNotice();
    // Clears a failed meeting's message (failed -> idle); nothing in any other state.
    void dismissFailure();
    // Acts on one unfinished setup task.
    void fixLeftover(const OnboardingLeftover& leftover);
    // An engine restart waits for the running meeting or whatever blocks it.
    bool restartOwed() const;
    // "meetingMode": "inperson" or "remote"; anything else reads as remote.
    static MeetingMode lastMode();
    // The GitHub login handed to the engine: ("none", none) after a disconnect, ("gh", none)
    // when "dev.githubLogin" is stored as "gh", else ("token", token) or ("none", none).
    // The GitHub login for the engine, from the token last read from the keyring.
    static std::pair<QString, std::optional<QString>> githubCredentials(const std::optional<QString>& token);

    // How long the quit waits for the last usage events to go out.
    static constexpr int analyticsQuitWaitMs = 1'000;

    // Constants of the launch.
    static constexpr qint64 unfinishedQuietSeconds = 180;
    // How long a quit waits for the notes of the meeting it stopped.
    static constexpr qint64 quitNotesWaitMs = 10000;
    // How long a quit waits for the meeting writes still on their way to the disk.
    static constexpr qint64 quitWritesWaitMs = 5000;
    // How long the quit waits for the file writer (settings, voice prints, the desktop's
    // files) before it leaves what is left to the disk.
    static constexpr int quitFileWritesWaitMs = 2'000;
    // The whole quit, the process's end included, whatever the disk does: the notes' wait,
    // then 8 s for the writes' wait, the last copies and the teardown.
    static constexpr qint64 quitBoundMs = quitNotesWaitMs + 8000;
    static constexpr qint64 pruneIntervalMs = 86'400'000;
    static constexpr int firstLaunchChecks = 30;
    static constexpr qint64 firstLaunchSleepMs = 200;

signals:
    void launchFinished();
    // The daily retention pruning ran (tests follow the loop through it).
    void pruned();

private:
    // The main window and the guide, each made on first use.
    std::unique_ptr<ShellWindows> desktopWindows();
    // Made in the initializer: the engine process, the only object made eagerly.
    void makeEngine();

    // Launch steps, in order (applicationDidFinishLaunching).
    void noteLoginItem();                 // 1
    void startAnalytics();                // 2
    void readOnboardingProgress();        // 3
    void sendLaunchEvents();              // 4
    void makeLibrary();                   // 5
    void recoverUnfinishedMeetings();     // 6
    void pruneMeetings();                 // 7 (and every day from step 8)
    void startDailyPruning();             // 8
    void setEnginePrepare();              // 9
    void setAccountChanged();             // 10
    void setAccountAnalytics();           // 11
    void startAccountRefresh();           // 12
    void startEngine();                   // 13
    void startUpdateController();         // 14
    void setUpStatusItem();               // 15
    // The tray came or went: the views that tell how to quit without one follow.
    void trayChanged();
    void setMeetingIslandQuiet();         // 16
    void setIslandHoldsAsk();             // 17
    void setMeetingOnEnded();             // 18
    void registerHotKeys();               // 19
    void setKeeperBusy();                 // 20
    void setModelOnReady();               // 21
    void startModelDownload();            // 22
    void setMeetingFirstSync();           // 23
    void setMeetingHasSource();           // 24
    void setKeeperCredentials();          // 25
    void startIndexKeeper();              // 26
    void beginChangeTracking();           // 27
    void showIslandIfAlways();            // 28
    void openFirstWindow();               // 29
    void handleLaunchFlags();             // 30

    // The first launch (no onboarding progress stored), after the launch has returned.
    QCoro::Task<void> firstLaunch(std::stop_token token);
    bool indexInfoKnown() const;
    void finishFirstLaunch();

    // Shutdown steps, in order (applicationWillTerminate).
    void closeRecordingForQuit();  // 1
    void stopMeeting();            // 2
    void stopEngine();             // 3

    void applyMotionFlags();
    // "--debug-control": hears the debug channel (see DebugControl).
    void listenForDebugCommands();
    // A meeting from a WAV file, without the sign-in gate or the island.
    void replay(MeetingMode mode, const QString& path);
    void hideIsland();
    // Holds the start until the saved meetings are read and repaired, saying so, then
    // starts it.
    void waitToStart(std::function<void()> start);
    void flushAnalytics();
    void fullEngineRestart();

    // Windows and panels.
    void showMain();
    void openSettings();
    void showOnboarding(bool restart, const QString& step);
    // The settings' actions.
    void syncNow();
    void resetIsland();
    void applyIslandAlways(bool on);
    void restartOnboarding();
    void showIsland();
    void askForMicrophone();

    // Whether the main window may open at launch (scripted flags keep it closed).
    bool mainAllowedAtLaunch() const;
    std::optional<bool> storedProgressFinished() const;

    ChangeTracker* tracker();

    QStringList arguments_;
    Clock* clock_;
    EngineProcess* engine_ = nullptr;
    // Whether the AI service takes the user's own key; shared with the views and models.
    AIKeyCheck* keyCheck_ = nullptr;
    VoiceVault* vault_ = nullptr;
    MeetingLibrary* library_ = nullptr;
    MeetingModel* meeting_ = nullptr;
    IndexKeeper* keeper_ = nullptr;
    std::optional<QString> githubToken_;  // the GitHub token last read from the keyring
    ModelDownload* model_ = nullptr;
    ChangeTracker* tracker_ = nullptr;
    IslandController* island_ = nullptr;
    DebugControl* debug_ = nullptr;
    DistributedNotifications* notifications_ = nullptr;
    OnboardingModel* onboarding_ = nullptr;
    OnboardingWindowController* onboardingWindow_ = nullptr;
    SettingsContext* settingsContext_ = nullptr;
    MainWindowController* main_ = nullptr;
    std::vector<std::unique_ptr<HotKey>> hotKeys_;
    bool loginItem_ = false;
    bool launched_ = false;
    bool mayKeepHouse_ = true;
    QString startBlocker_;
    std::unique_ptr<HousekeepingLock> housekeeping_;
    bool housekeepingGiven_ = false;
    bool terminated_ = false;
    std::optional<bool> progressAtLaunch_;
    TaskSlot pruning_;
    TaskSlot firstLaunchTask_;
    StatusItem* statusItem_ = nullptr;
    std::unique_ptr<ShellWindows> windows_;
    std::function<void()> afterSignIn_;
    // The start that waits for the saved meetings (startMeeting or replay), or none.
    std::function<void()> waitingStart_;
};

}  // namespace velmo
