#include "app/ChangeTracker.h"

#include <QTimer>

#include "platform/Cancellation.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

ChangeTracker::ChangeTracker(Hooks hooks, Clock* clock, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), clock_(clock) {}

void ChangeTracker::changed() {
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &ChangeTracker::react);
}

void ChangeTracker::react() {
    scheduled_ = false;
    ++reactions_;
    if (hooks_.refreshMenu)
        hooks_.refreshMenu();
    followIslandWork();
    followMeetingEnd();
    followNewData();
    emit reacted();
}

void ChangeTracker::followIslandWork() {
    const bool work = hooks_.islandHasWork && hooks_.islandHasWork();
    if (work && !islandHadWork_) {
        if (hooks_.showIsland)
            hooks_.showIsland();
    } else if (!work && islandHadWork_ && !(hooks_.islandAlways && hooks_.islandAlways())) {
        if (hooks_.hideIsland)
            hooks_.hideIsland();
    }
    islandHadWork_ = work;
}

void ChangeTracker::followMeetingEnd() {
    const bool running = hooks_.meetingRunning && hooks_.meetingRunning();
    // The owed restart waits until no meeting runs and nothing else blocks it (the ended
    // meeting's notes are written by the engine that would be restarted).
    if (restartForModel_ && !running && !(hooks_.restartBlocked && hooks_.restartBlocked()))
        restartWithModel();
    if (wasRunning_ && !running && hooks_.startSyncCheck)
        hooks_.startSyncCheck();
    wasRunning_ = running;
}

void ChangeTracker::followNewData() {
    const bool stepRunning = hooks_.syncStepRunning && hooks_.syncStepRunning();
    // A build seen while a step runs is remembered only once the step is over, so the
    // questions kept before any source was connected are still searched afterwards.
    if (stepRunning)
        return;
    const std::optional<QDateTime> built = hooks_.builtAt ? hooks_.builtAt() : std::nullopt;
    if (built && built != lastBuilt_ && hooks_.searchKeptQuestions)
        hooks_.searchKeptQuestions();
    lastBuilt_ = built;
}

void ChangeTracker::modelReady() {
    const bool running = hooks_.meetingRunning && hooks_.meetingRunning();
    if (running || (hooks_.restartBlocked && hooks_.restartBlocked()))
        restartForModel_ = true;
    else
        restartWithModel();
}

void ChangeTracker::restartWithModel() {
    restartForModel_ = false;
    Log::info(QStringLiteral("engine restarts with the search model"));
    if (hooks_.restartEngine)
        hooks_.restartEngine();
    // The wait starts after the current code and ends with the tracker.
    QPointer<ChangeTracker> self(this);
    Clock* clock = clock_;
    QTimer::singleShot(0, this, [self, clock] { spawnNow([self, clock]() { return waitAndResume(self, clock); }); });
}

QCoro::Task<void> ChangeTracker::waitAndResume(QPointer<ChangeTracker> self, Clock* clock) {
    for (int check = 0; check < 60; ++check) {
        if (!self)
            co_return;
        if (self->hooks_.engineReady && self->hooks_.engineReady())
            break;
        try {
            co_await clock->sleepContinuous(500);
        } catch (const Cancelled&) {
        }
    }
    try {
        co_await clock->sleepContinuous(1000);
    } catch (const Cancelled&) {
    }
    if (!self || !self->hooks_.resumeAfterModel)
        co_return;
    co_await self->hooks_.resumeAfterModel();
}

}  // namespace velmo
