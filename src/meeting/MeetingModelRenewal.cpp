// Keeping the running meeting on a live engine session: reacting to the engine restarting
// or giving up, opening a new session that carries the meeting's voices over, fetching the
// voice prints the engine holds, and sending it the speaker names of the record.
#include "analytics/Analytics.h"
#include "archive/store/MeetingLibrary.h"
#include "audio/capture/SoundSource.h"
#include "meeting/MeetingModel.h"
#include "meeting/MeetingRules.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

void MeetingModel::engineChanged(const EngineLink::State& engineState) {
    // A meeting that is starting waits for the engine by itself.
    if (!state_.isListening() && !state_.isPaused())
        return;
    if (engineState.isStarting()) {
        renewal_.cancel();
        session_.reset();
        setTrouble(QStringLiteral("검색 엔진을 다시 띄우는 중이에요"));
        return;
    }
    if (engineState.isReady()) {
        renewSession();
        return;
    }
    // The engine gave up: the meeting ends here, without its last utterance or notes.
    renewal_.cancel();
    renewing_ = false;
    closer_.cancel();
    setClosingAt(std::nullopt);
    if (source_) {
        source_->stop();
        source_.reset();
    }
    session_.reset();
    setTrouble(std::nullopt);
    if (const std::optional<AnalyticsEvent> event = endedEvent(AEndReason::engineFailed))
        send(*event);
    endReason_ = AEndReason::user;
    const std::optional<SavedMeeting> kept = closeRecord(say(QStringLiteral("engine")));
    if (kept)
        keepVoices(kept->id, std::nullopt);
    setStartedAt(std::nullopt);
    setState(State::failed(engineState.message));
    Log::info(QStringLiteral("meeting stopped: engine gave up"));
}

void MeetingModel::renewSession() {
    if (!record_ || (!state_.isListening() && !state_.isPaused()))
        return;
    // A newer renewal (the engine became ready again) supersedes one still in flight.
    const quint64 generation = ++renewals_;
    renewing_ = true;
    const std::stop_token token = renewal_.renew();
    const QString recordId = record_->id;
    QPointer<MeetingModel> self(this);
    spawnNow([self, generation, recordId, token]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto renewing = self->renewTask(generation, recordId, token);
        co_await std::move(renewing);
    });
}

void MeetingModel::renewAfterLost(const QString& lostSession, const std::optional<QString>& recordId) {
    // A late 404 of an ended meeting, or of a session already replaced, must neither open a
    // stray session nor replace the running meeting's healthy one; several 404s of the
    // same loss start one renewal.
    if (!state_.isListening() && !state_.isPaused())
        return;
    if (!record_ || !recordId || *recordId != record_->id)
        return;
    if (session_ && *session_ != lostSession)
        return;
    if (renewing_)
        return;
    renewSession();
}

QCoro::Task<void> MeetingModel::renewTask(quint64 generation, QString recordId, std::stop_token token) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    // Still the renewal of the same running meeting, the newest one, and not cancelled.
    auto current = [self, generation, recordId, token]() {
        return self && !token.stop_requested() && self->renewals_ == generation && self->record_ &&
               self->record_->id == recordId && (self->state_.isListening() || self->state_.isPaused());
    };
    auto done = [self, generation]() {
        if (self && self->renewals_ == generation)
            self->renewing_ = false;
    };
    // A meeting whose every attempt failed would otherwise go deaf for good: it tries
    // again after a growing wait for as long as it runs and the engine is up.
    for (int round = 0;; ++round) {
        if (round > 0) {
            const qint64 wait = meeting::renewalBackoffMs(round);
            Log::info(QStringLiteral("session renewal failed: trying again in %1 s").arg(wait / 1000));
            try {
                auto sleeping = clock->sleep(wait, token);
                co_await std::move(sleeping);
            } catch (...) {
            }
            if (!current()) {
                done();
                co_return;
            }
        }
        // Without a client the engine is starting again; its becoming ready renews.
        const std::optional<EngineClient> client = engine_->client();
        if (!client) {
            done();
            co_return;
        }
        QList<EngineClient::SessionPerson> people = rememberedPeople();
        const qint64 after = record_ ? record_->highestSpeaker() : 0;
        const bool sample = sampleMeeting_;
        const bool gate = gateEmpty();
        QList<EngineClient::RestoredVoice> restore;
        for (auto it = prints_.cbegin(); it != prints_.cend(); ++it)
            restore.append(EngineClient::restoredVoice(it.value()));

        std::optional<QString> opened;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            std::exception_ptr error;
            try {
                auto opening = client->newSession(sample, gate, people, restore, after);
                opened = co_await std::move(opening);
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                co_return;
            if (!current()) {
                done();
                co_return;
            }
            if (opened)
                break;
            if (attempt == 0) {
                Log::info(QStringLiteral("session restore failed (") + cause(error) +
                          QStringLiteral("): going on without the meeting's voices"));
                restore.clear();
            } else if (attempt == 1 && !people.isEmpty()) {
                Log::info(QStringLiteral("session with remembered people failed (") + cause(error) +
                          QStringLiteral("): opening without them"));
                people.clear();
            } else {
                break;
            }
        }
        if (!opened) {
            // The engine runs but opens no session: that is engine trouble now, not a restart.
            setTrouble(say(QStringLiteral("engine")));
            continue;
        }
        done();
        session_ = *opened;
        ++epoch_;
        failures_ = 0;
        setTrouble(std::nullopt);
        pushNames();
        Log::info(QStringLiteral("meeting continues on a new engine session"));
        co_return;
    }
}

void MeetingModel::fetchVoices() {
    const std::optional<EngineClient> client = engine_->client();
    if (!session_ || !client || !record_)
        return;
    const QStringList exclude = record_->ownLines(epoch_);
    const int asked = ++voicesAsked_;
    const QString recordId = record_->id;
    const QString session = *session_;
    QPointer<MeetingModel> self(this);
    spawnNow([self, client, session, exclude, asked, recordId]() -> QCoro::Task<void> {
        QList<EngineVoice> voices;
        try {
            auto fetching = client->voices(session, exclude);
            voices = co_await std::move(fetching);
        } catch (...) {
            Log::info(QStringLiteral("voices failed: ") + cause(std::current_exception()));
            co_return;
        }
        // Only the newest fetch of the same meeting counts.
        if (!self || !self->record_ || self->record_->id != recordId || self->voicesAsked_ != asked)
            co_return;
        for (const EngineVoice& v : voices) {
            self->prints_.insert(v.voice, MeetingPrint{v.voice, v.channel, v.vector, v.seconds, v.person});
            if (v.near)
                self->nearPeople_.insert(v.voice, *v.near);
            else
                self->nearPeople_.remove(v.voice);
        }
        if (!voices.isEmpty())
            self->keepPrints(recordId);
    });
}

void MeetingModel::pushNames() {
    // Pushes go out one at a time, in the order they were asked for; each reads the
    // record afresh when its turn comes.
    ++namesQueued_;
    if (namesRunning_)
        return;
    namesRunning_ = true;
    QPointer<MeetingModel> self(this);
    spawnNow([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->namesTask();
        co_await std::move(sending);
    });
}

QCoro::Task<void> MeetingModel::namesTask() {
    QPointer<MeetingModel> self(this);
    while (self && namesQueued_ > 0) {
        --namesQueued_;
        const std::optional<EngineClient> client = engine_->client();
        if (!session_ || !client || !record_)
            continue;
        const QString session = *session_;
        const QMap<QString, QString> names = record_->engineNames();
        try {
            auto sending = client->names(session, names);
            co_await std::move(sending);
        } catch (...) {
            Log::info(QStringLiteral("names failed: ") + cause(std::current_exception()));
        }
    }
    if (self)
        namesRunning_ = false;
}

}  // namespace velmo
