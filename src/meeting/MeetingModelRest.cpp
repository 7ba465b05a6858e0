// The heard meeting end, the answer card's collapse, and the engine-session upkeep that
// the running meeting leans on.
#include "audio/capture/SoundSource.h"
#include "meeting/MeetingModel.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

// Starts a ten-second countdown to stop(), unless one is already running or the meeting is not
// listening. closingAt_ marks the countdown as pending; keepGoing() and stop() both clear it and
// cancel closer_.
void MeetingModel::proposeEnd() {
    if (!state_.isListening() || closingAt_)
        return;
    const QDateTime deadline = clock_->now().addSecs(10);
    setClosingAt(deadline);
    send(AnalyticsEvent::meetingEndHeard());
    Log::info(QStringLiteral("meeting end heard: closing in 10 s"));
    const std::stop_token token = closer_.renew();
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    spawnNow([self, token, clock, deadline]() -> QCoro::Task<void> {
        try {
            auto sleeping = clock->sleep(10'000, token);
            co_await std::move(sleeping);
        } catch (...) {
        }
        // A sleep that ends by exception lands here too, so waking proves nothing. The deadline
        // comparison rejects a countdown that was called off or replaced: one set for 14:00:10
        // does nothing once closingAt_ is empty or reads 14:00:25.
        if (token.stop_requested() || !self || self->closingAt_ != deadline || !self->isRunning())
            co_return;
        Log::info(QStringLiteral("meeting end heard: closing now"));
        // Set before stop(), which reads the reason for its analytics event and then resets it to
        // user.
        self->endReason_ = AEndReason::heardEnd;
        self->stop();
    });
}

void MeetingModel::togglePause() {
    // While the meeting is still starting the start task owns the state: a pause there
    // would look like a stopped meeting to it.
    if (!source_ || !(state_.isListening() || state_.isPaused()))
        return;
    source_->setPaused(!source_->paused());
    // Read back from the source, so the state follows what it reports rather than what was asked.
    const bool paused = source_->paused();
    setState(paused ? State::paused() : State::listening());
    if (paused) {
        setLevel(0);
        // Pausing also calls off a pending end; without one this does nothing.
        keepGoing(AKeptBy::pause);
    }
}

void MeetingModel::keepGoing(AKeptBy by) {
    if (!closingAt_)
        return;
    send(AnalyticsEvent::meetingEndKept(by));
    closer_.cancel();
    setClosingAt(std::nullopt);
    Log::info(QStringLiteral("meeting end heard: kept going"));
}

// Every call drops the earlier timer first, so a call made while hovering_, presenting_ or asking_
// holds leaves the card open with no timer.
void MeetingModel::scheduleCollapse(std::optional<qint64> delayMs) {
    collapse_.cancel();
    if (!shown_.isAnswer())
        return;
    const QString key = peeking_.value_or(shown_.id);
    const Block* current = nullptr;
    for (const Block& b : blocks())
        if (b.id == key) {
            current = &b;
            break;
        }
    if (!current || !current->answerDone || hovering_ || presenting_ || asking_ || !current->origin.isVoice())
        return;
    qint64 wait = 0;
    // A given delay wins over the mode's: 5000 waits 5 s even in person, where the default is 30
    // s. With neither delay nor mode nothing is scheduled.
    if (delayMs)
        wait = *delayMs;
    else if (mode_)
        wait = *mode_ == MeetingMode::inPerson ? 30'000 : 12'000;
    else
        return;
    const QString id = current->id;
    const std::stop_token token = collapse_.renew();
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    spawnNow([self, token, clock, wait, id]() -> QCoro::Task<void> {
        try {
            auto sleeping = clock->sleep(wait, token);
            co_await std::move(sleeping);
        } catch (...) {
        }
        if (token.stop_requested() || !self)
            co_return;
        // Another card may have been shown during the wait; only the answer this timer was set for
        // is closed.
        if (self->shown_ == Shown::answerOf(id))
            self->setShown(Shown::nothing());
    });
}

}  // namespace velmo
