#pragma once
// The long-lived models every settings page, the guide's window and the main window
// share, with the shell's actions. Built once by the shell; the models stay the shell's.
#include <QObject>
#include <QPointer>
#include <optional>
#include <qqmlintegration.h>

#include "platform/UserDefaults.h"
#include "settings/SettingsActions.h"

namespace velmo {

class EngineProcess;
class IndexKeeper;
class MeetingLibrary;
class MeetingModel;
class VoiceVault;

// What an engine restart waits for, in the order the reasons are tested.
struct RestartFacts {
    bool meetingRunning = false;
    bool syncStepRunning = false;
    bool notesWaiting = false;  // any saved meeting's notes are still being written
    bool engineStarting = false;
};
// The Korean reason the engine cannot be restarted now, or none. A failed engine never
// blocks: restarting is the way out of it.
std::optional<QString> restartBlockerFor(const RestartFacts& facts);

class SettingsContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(QString restartBlocker READ restartBlockerText NOTIFY restartBlockerChanged)
    // The shell's models for the views that take them as plain objects.
    Q_PROPERTY(QObject* keeperObject READ keeperObject CONSTANT)
    Q_PROPERTY(QObject* engineObject READ engineObject CONSTANT)
    Q_PROPERTY(QObject* meetingObject READ meetingObject CONSTANT)
public:
    SettingsContext(MeetingLibrary* library, VoiceVault* vault, MeetingModel* meeting, IndexKeeper* keeper,
                    EngineProcess* engine, SettingsActions actions, QObject* parent = nullptr);

    // The shell's models; null once one is gone.
    MeetingLibrary* library() const;
    VoiceVault* vault() const;
    MeetingModel* meeting() const;
    IndexKeeper* keeper() const;
    EngineProcess* engine() const;
    QObject* keeperObject() const;
    QObject* engineObject() const;
    QObject* meetingObject() const;
    const SettingsActions& actions() const { return actions_; }
    // The stored preferences the pages read and write: the standard ones unless a test
    // or a preview hands in its own.
    UserDefaults& defaults() const;
    void setDefaults(UserDefaults* defaults);

    // Why the engine may not restart now, or none; tested afresh at every read.
    std::optional<QString> restartBlocker() const;
    QString restartBlockerText() const { return restartBlocker().value_or(QString()); }

    Q_INVOKABLE void sync() const { call(actions_.sync); }
    Q_INVOKABLE void resetIsland() const { call(actions_.resetIsland); }
    Q_INVOKABLE void islandAlwaysChanged(bool on) const {
        if (actions_.islandAlwaysChanged)
            actions_.islandAlwaysChanged(on);
    }
    Q_INVOKABLE void copyNotice() const { call(actions_.copyNotice); }
    Q_INVOKABLE void restartEngine() const { call(actions_.restartEngine); }
    Q_INVOKABLE void restartOnboarding() const { call(actions_.restartOnboarding); }

signals:
    // Any source of the blocker changed: the meeting, the sync step, the saved meetings
    // or the engine's state.
    void restartBlockerChanged();

private:
    static void call(const std::function<void()>& f) {
        if (f)
            f();
    }

    QPointer<MeetingLibrary> library_;
    QPointer<VoiceVault> vault_;
    QPointer<MeetingModel> meeting_;
    QPointer<IndexKeeper> keeper_;
    QPointer<EngineProcess> engine_;
    SettingsActions actions_;
    QPointer<UserDefaults> defaults_;
};

}  // namespace velmo
