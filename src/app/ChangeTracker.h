#pragma once
// The shell's one reaction to the models: whenever a watched property changes, one
// queued reaction (however many changes came together) refreshes the menu, shows or hides
// the island, reacts to the end of a meeting and to a new index build. It also owns the
// engine restart owed after a model download, which waits until nothing blocks it.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "platform/Clock.h"

namespace velmo {

class ChangeTracker : public QObject {
    Q_OBJECT
public:
    // What the tracker reads of the models and what it asks the shell to do.
    struct Hooks {
        std::function<bool()> meetingRunning;
        std::function<bool()> islandHasWork;      // running, asking, something shown, or failed
        std::function<bool()> islandAlways;
        std::function<bool()> syncStepRunning;
        std::function<bool()> restartBlocked;     // e.g. a meeting's notes are still being written
        std::function<std::optional<QDateTime>()> builtAt;
        std::function<void()> refreshMenu;
        std::function<void()> showIsland;
        std::function<void()> hideIsland;
        std::function<void()> searchKeptQuestions;
        std::function<void()> startSyncCheck;     // the automatic check held back during a meeting
        // The engine restart itself, and what follows it.
        std::function<void()> restartEngine;
        std::function<bool()> engineReady;
        std::function<QCoro::Task<void>()> resumeAfterModel;
    };

    explicit ChangeTracker(Hooks hooks, Clock* clock = Clock::system(), QObject* parent = nullptr);

    // Connects a model's change signal: any emission schedules one reaction.
    template <typename Sender, typename Signal>
    void watch(Sender* model, Signal signal) {
        connect(model, signal, this, &ChangeTracker::changed);
    }

    // A watched property changed: the reaction runs once, after the current code.
    void changed();

    // The model download finished: restart now, or owe the restart until it may run.
    void modelReady();
    bool restartOwed() const { return restartForModel_; }
    // A restart is owed for another reason (an account change during a meeting).
    void oweRestart() { restartForModel_ = true; }

    // Restarts the engine with the new model and resumes the index work that waited.
    void restartWithModel();

    int reactions() const { return reactions_; }

signals:
    void reacted();

private:
    void react();
    void followIslandWork();
    void followMeetingEnd();
    void followNewData();
    static QCoro::Task<void> waitAndResume(QPointer<ChangeTracker> self, Clock* clock);

    Hooks hooks_;
    Clock* clock_;
    bool scheduled_ = false;
    bool islandHadWork_ = false;
    bool wasRunning_ = false;
    std::optional<QDateTime> lastBuilt_;
    bool restartForModel_ = false;
    int reactions_ = 0;
};

}  // namespace velmo
