// The road of one utterance: posted to the engine session, its reply turned into a
// transcript line of its own meeting, the spoken context, and a question when the engine
// marks one.
#include <algorithm>
#include <iterator>
#include <set>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineTransportError.h"
#include "meeting/KeyHold.h"
#include "meeting/MeetingModel.h"
#include "platform/Attempt.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

namespace {

// Whether the service has answered a request the engine made with the user's own key (not
// a key the application pushed).
QCoro::Task<bool> engineTookTheKey(EngineClient client) {
    auto asking = client.config();
    const EngineConfig config = co_await std::move(asking);
    for (const EngineConfig::Key& key : config.keys)
        if (key.name == QLatin1String("openrouter"))
            co_return key.accepted && !key.path.startsWith(QLatin1String("app:"));
    co_return false;
}

}  // namespace

void MeetingModel::heard(const QByteArray& wav, std::optional<int> gap, std::optional<Speaker> speaker,
                         qint64 startMs) {
    const std::optional<EngineClient> client = engine_->client();
    const meeting::IntakeFacts facts{session_.has_value(), state_.isListening(), rehearsal_.has_value(),
                                     client.has_value()};
    const bool recordingOwn = recorder_ && record_ && recorder_->id == record_->id;
    if (meeting::intake(facts) != meeting::Intake::take) {
        // Speech the engine never heard is marked in the meeting, so the gap shows.
        if (meeting::dropLeavesGap(facts, record_.has_value()))
            addUnheard(MeetingRecording::span(wav, startMs), record_->id, say(QStringLiteral("engine")));
        return;
    }
    Hearing h;
    h.client = *client;
    h.session = *session_;
    if (record_)
        h.recordId = record_->id;
    h.epoch = epoch_;
    h.meeting = meetingSerial_;
    h.handedAt = clock_->now();
    h.handedMs = clock_->elapsedMs();
    h.wav = wav;
    h.gap = gap;
    if (mode_ == MeetingMode::remote)
        h.hint = speaker;
    h.heardAt = startMs;
    if (recordingOwn)
        h.audioAt = startMs;
    h.serial = ++handOvers_;
    out_.insert(h.serial, Out{h.recordId, MeetingRecording::span(h.wav, h.heardAt)});
    // While earlier speech waits for the key, this waits behind it: the engine hears the
    // meeting in the order it was said.
    if (!keyHeld_.isEmpty()) {
        holdForKey(h);
        return;
    }
    ++pendingHears_;
    spawnNow([this, h]() { return hearTask(h); });
}

QCoro::Task<void> MeetingModel::hearTask(Hearing h) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    auto posting = attempt(h.client.hear(h.session, h.wav, h.gap ? std::optional<qint64>(*h.gap) : std::nullopt,
                                         h.hint ? std::optional<QString>(rawValue(*h.hint)) : std::nullopt));
    const Attempt<Heard> reply = co_await std::move(posting);
    if (!self)
        co_return;
    --pendingHears_;
    if (givenUp(h))
        co_return;
    if (!reply) {
        hearFailed(h, reply.error, true);
        co_return;
    }
    const qint64 heardMs = clock->elapsedMs() - h.handedMs;
    auto taking = takeReply(h, *reply, heardMs);
    co_await std::move(taking);
}

void MeetingModel::holdForKey(const Hearing& h) {
    const qint64 now = clock_->elapsedMs();
    if (keyHoldOver_ || !KeyHold::takes(keyHeldBytes_, keyHeldSince_, h.wav.size(), now)) {
        addUnheard(MeetingRecording::span(h.wav, h.heardAt), h.recordId, say(QStringLiteral("key")));
        outcomeIn(h);
        return;
    }
    // In the order said: a reply of an earlier utterance may come after a later one's.
    auto at = keyHeld_.end();
    while (at != keyHeld_.begin() && std::prev(at)->handedMs > h.handedMs)
        --at;
    keyHeld_.insert(at, h);
    keyHeldBytes_ += h.wav.size();
    if (!keyHeldSince_) {
        keyHeldSince_ = now;
        Log::info(QStringLiteral("keyring: the AI key is not read yet; holding what is said"));
        spawnNow([this, token = keyHoldSlot_.renew()]() { return keyHoldTask(token); });
    }
    if (isOurs(h))
        setTrouble(KeyHold::text);
}

QCoro::Task<void> MeetingModel::keyHoldTask(std::stop_token token) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    bool pause = true;
    while (true) {
        if (pause) {
            try {
                auto sleeping = clock->sleep(KeyHold::retryMs, token);
                co_await std::move(sleeping);
            } catch (...) {
            }
        }
        if (!self || token.stop_requested())
            co_return;
        if (keyHeld_.isEmpty()) {
            keyHeldSince_.reset();
            keyHeldBytes_ = 0;
            co_return;
        }
        if (keyHeldSince_ && KeyHold::runOut(*keyHeldSince_, clock->elapsedMs())) {
            endKeyHold();
            co_return;
        }
        // The oldest held utterance asks the engine again; the engine waits a moment for
        // the keyring's answer before it replies.
        const Hearing h = keyHeld_.takeFirst();
        keyHeldBytes_ -= h.wav.size();
        ++pendingHears_;
        keyAsking_ = h.recordId;
        auto posting = attempt(h.client.hear(h.session, h.wav, h.gap ? std::optional<qint64>(*h.gap) : std::nullopt,
                                             h.hint ? std::optional<QString>(rawValue(*h.hint)) : std::nullopt));
        const Attempt<Heard> reply = co_await std::move(posting);
        if (!self)
            co_return;
        --pendingHears_;
        keyAsking_.reset();
        if (givenUp(h)) {
            pause = false;
            continue;
        }
        if (reply && KeyHold::waitsOnKeyring(reply->errorKind, reply->keyState, reply->utteranceId.has_value())) {
            keyHeld_.prepend(h);
            keyHeldBytes_ += h.wav.size();
            pause = true;
            continue;
        }
        // The read has answered: this utterance goes the usual road, and the next held one
        // follows at once.
        pause = false;
        if (!reply) {
            hearFailed(h, reply.error, true);
            continue;
        }
        const qint64 heardMs = clock->elapsedMs() - h.handedMs;
        spawnNow([this, h, r = *reply, heardMs]() { return takeReply(h, r, heardMs); });
    }
}

void MeetingModel::endKeyHold() {
    Log::info(QStringLiteral("keyring: no answer while %1 utterances were held; they stay untranscribed")
                  .arg(keyHeld_.size()));
    const QList<Hearing> held = keyHeld_;
    keyHeld_.clear();
    keyHeldBytes_ = 0;
    keyHeldSince_.reset();
    keyHoldOver_ = true;
    bool ours = false;
    for (const Hearing& h : held) {
        addUnheard(MeetingRecording::span(h.wav, h.heardAt), h.recordId, say(QStringLiteral("key")));
        outcomeIn(h);
        ours = ours || isOurs(h);
    }
    if (ours)
        setTrouble(say(QStringLiteral("key")));
}

void MeetingModel::keyMayBeTaken(const EngineClient& client) {
    if (AIKeyCheck* check = AIKeyCheck::shared(); check && AIKeyCheck::awaitsAcceptance(check->verdict()))
        check->confirmSoon([client] { return engineTookTheKey(client); });
}

bool MeetingModel::holdsFor(const QString& id) const {
    return keyAsking_ == id ||
           std::any_of(keyHeld_.begin(), keyHeld_.end(), [&](const Hearing& h) { return h.recordId == id; });
}

int MeetingModel::outFor(const QString& id) const {
    return static_cast<int>(
        std::count_if(out_.cbegin(), out_.cend(), [&id](const Out& o) { return o.recordId == std::optional<QString>(id); }));
}

void MeetingModel::outcomeIn(const Hearing& h) {
    if (!out_.remove(h.serial))
        return;
    if (out_.isEmpty() && allHeard_)
        allHeard_();
    if (!h.recordId || (record_ && record_->id == *h.recordId) || outFor(*h.recordId) > 0)
        return;
    // The meeting ended while this was being heard and was kept for it: now that every
    // outcome is in, it goes only when nothing came of what was said in it, as a meeting
    // stopped with nothing in it does.
    const SavedMeeting* m = library_->find(*h.recordId);
    if (!m || !m->end || m->keep())
        return;
    Log::info(QStringLiteral("meeting discarded: nothing was heard in it"));
    library_->remove(*h.recordId);
}

QCoro::Task<void> MeetingModel::takeReply(Hearing h, Heard r, qint64 heardMs) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    if (givenUp(h))
        co_return;
    // Only replies of the running meeting speak for its engine's health.
    const bool ours = isOurs(h);
    if (KeyHold::waitsOnKeyring(r.errorKind, r.keyState, r.utteranceId.has_value())) {
        // The key may well be there: what was said waits for the keyring's answer.
        keyState_ = *r.keyState;
        if (ours)
            report(*r.errorKind, r.errorHost, r.errorDetail);
        holdForKey(h);
        co_return;
    }
    // Any other word on the key: the read has answered.
    keyHoldOver_ = false;
    if (r.errorKind) {
        if (r.keyState)
            keyState_ = *r.keyState;
        if (ours)
            report(*r.errorKind, r.errorHost, r.errorDetail);
        if (!r.utteranceId)
            addUnheard(MeetingRecording::span(h.wav, h.heardAt), h.recordId,
                       say(*r.errorKind, r.errorHost, r.errorDetail) +
                           meeting::fullDetail(*r.errorKind, r.errorDetail.value_or(QString())));
    } else if (ours) {
        failures_ = 0;
        setTrouble(std::nullopt);
        // Heard without an error: the service may have taken a key its list of models
        // never answered about, one whose credit was spent, or one it was said to refuse.
        keyMayBeTaken(h.client);
    }
    if (!r.utteranceId || r.text.isEmpty()) {
        outcomeIn(h);
        co_return;
    }

    const QString key = meeting::lineKey(h.epoch, *r.utteranceId);
    std::optional<QString> mergedKey;
    if (r.mergedFrom)
        mergedKey = meeting::lineKey(h.epoch, *r.mergedFrom);
    const bool live = h.recordId && record_ && record_->id == *h.recordId;
    if (live && r.voice)
        met(*r.voice, r.person);

    if (!r.skipped && !joined_.contains(key)) {
        if (mergedKey)
            joined_.insert(*mergedKey);
        QString name = QStringLiteral("화자");
        if (r.voice)
            name = live ? record_->displayName(*r.voice) : *r.voice;
        context_ = meeting::pushContext(context_, {key, name + QStringLiteral(": ") + r.text}, mergedKey);
    }
    if (!joined_.contains(key)) {
        TranscriptLine line;
        line.key = key;
        line.at = h.handedAt;
        line.text = r.text;
        line.question = r.fired;
        line.voice = r.voice;
        line.audioAt = h.audioAt;
        if (h.audioAt && r.words) {
            QList<SpokenWord> words;
            for (const HeardWord& w : *r.words)
                words.append(SpokenWord{w.text, *h.audioAt + meeting::roundMs(w.start), *h.audioAt + meeting::roundMs(w.end)});
            line.words = words;
        }
        addLine(line, mergedKey, h.recordId);
    }
    outcomeIn(h);
    if (live && r.voice && !heardVoices_.contains(*r.voice)) {
        heardVoices_.insert(*r.voice);
        fetchVoices();
    }

    meeting::HeardLogFacts facts;
    facts.utterance = *r.utteranceId;
    if (h.hint)
        facts.hint = rawValue(*h.hint);
    facts.voice = r.voice;
    facts.fired = r.fired;
    facts.pLookup = r.pLookup;
    facts.skipped = r.skipped;
    facts.mergedFrom = r.mergedFrom;
    facts.pEnd = r.pEnd;
    Log::info(meeting::heardLogLine(facts));

    if (!r.fired) {
        const std::optional<QString> current = record_ ? std::optional<QString>(record_->id) : std::nullopt;
        if (r.ending.value_or(false) && current == h.recordId)
            proposeEnd();
        co_return;
    }

    // A question heard in the conversation.
    keepGoing(AKeptBy::question);
    const QString id = nextId(QLatin1Char('v'));
    if (h.recordId)
        meetingOf_.insert(id, *h.recordId);
    else
        meetingOf_.remove(id);
    Block block;
    block.id = id;
    block.question = r.text;
    block.origin = Block::Origin::spoken(r.voice);
    block.at = clock->now();
    block.sample = sampleMeeting_;
    block.practice = practicing_;
    insert(block);
    if (!sampleMeeting_ && keepWithoutSource(id))
        co_return;

    auto holding = hold();
    co_await std::move(holding);
    if (!self)
        co_return;

    auto finding = attempt(h.client.find(h.session, *r.utteranceId));
    const Attempt<Found> found = co_await std::move(finding);
    if (!self)
        co_return;
    if (!found) {
        // The block must not go on spinning, and it is not an answered question.
        const QString text = explain(found.error);
        update(id, [&](Block& b) {
            b.phase = Block::Phase::failed(text);
            b.answerDone = true;
        });
        hearFailed(h, found.error, false);
        checkpoint();
        scheduleCollapse();
        co_return;
    }
    const QString trouble = found->errorKind ? say(*found->errorKind) : QString();
    update(id, [&](Block& b) {
        b.cards = found->cards;
        b.shown = found->shown;
        b.fallback = found->lowConfidence.value_or(false);
        b.phase = Block::Phase::found();
        b.trouble = found->errorKind ? std::optional<QString>(trouble) : std::nullopt;
    });
    if (found->errorKind)
        countError(*found->errorKind, APlace::meeting);
    const qint64 cardsMs = clock->elapsedMs() - h.handedMs;

    auto answering = answer(id, r.text, h.client);
    co_await std::move(answering);
    if (!self)
        co_return;
    Log::info(QStringLiteral("latency %1: heard %2 ms, cards %3 ms, answer %4 ms")
                  .arg(*r.utteranceId)
                  .arg(heardMs)
                  .arg(cardsMs)
                  .arg(clock->elapsedMs() - h.handedMs));
}

void MeetingModel::hearFailed(const Hearing& h, const std::exception_ptr& error, bool audioPost) {
    if (audioPost) {
        addUnheard(MeetingRecording::span(h.wav, h.heardAt), h.recordId, say(QStringLiteral("engine")));
        outcomeIn(h);
    }
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& e) {
        if (e.isHttp() && e.status() == 404) {
            // The engine no longer knows the session.
            renewAfterLost(h.session, h.recordId);
            return;
        }
    } catch (...) {
    }
    Log::info(QStringLiteral("utterance failed: ") + cause(error));
    if (isOurs(h))
        report(QStringLiteral("engine"));
}

bool MeetingModel::isOurs(const Hearing& h) const {
    return h.meeting == meetingSerial_ && h.recordId && record_ && record_->id == *h.recordId && isRunning();
}

void MeetingModel::report(const QString& kind, const std::optional<QString>& host,
                          const std::optional<QString>& detail) {
    ++failures_;
    Log::info(QStringLiteral("call failed: %1 (%2 in a row)").arg(host ? kind + QStringLiteral(" ") + *host : kind)
                  .arg(failures_));
    if (meeting::showsAtOnce(kind) || failures_ >= 2) {
        // The pill has one line: a long host is shortened there, whole everywhere else.
        setTrouble(say(kind, host, detail),
                   say(kind, host ? std::optional<QString>(meeting::pillHost(kind, *host)) : std::nullopt, detail));
        countError(kind, APlace::meeting);
    }
}

void MeetingModel::countError(const QString& kind, APlace place) {
    const AErrorKind k = countedErrorKind(kind);
    if (errorsSent_.insert(k).second)
        send(AnalyticsEvent::errorShown(k, place));
}

void MeetingModel::addUnheard(const AudioSpan& span, const std::optional<QString>& id, const QString& reason) {
    if (!id)
        return;
    changeMeeting(*id, [span, reason](SavedMeeting& m) {
        if (!m.unheard)
            m.unheard.emplace();
        m.unheard->append(span);
        m.unheardReason = reason;
    });
}

void MeetingModel::noteSoundLost(const QString& id, const QString& reason) {
    changeMeeting(id, [reason](SavedMeeting& m) { m.unheardReason = reason; });
}

void MeetingModel::changeMeeting(const QString& id, const std::function<void(SavedMeeting&)>& change) {
    if (record_ && record_->id == id) {
        SavedMeeting copy = *record_;
        change(copy);
        setRecord(copy);
        // On disk at once (the first change puts a meeting without a recording there), so
        // a crash keeps it.
        writeThrough();
        return;
    }
    library_->update(id, change);
}

void MeetingModel::addLine(const TranscriptLine& line, const std::optional<QString>& old,
                           const std::optional<QString>& id) {
    if (!id)
        return;
    if (record_ && record_->id == *id) {
        SavedMeeting copy = *record_;
        copy.addLine(line, old);
        setRecord(copy);
        // Every line reaches the disk as it comes (the first one puts a meeting without a
        // recording there), so a crash loses at most the utterance still being heard.
        writeThrough();
        return;
    }
    library_->update(*id, [line, old](SavedMeeting& m) { m.addLine(line, old); });
}

void MeetingModel::met(const QString& voice, const std::optional<QString>& person) {
    if (!person || !vault_)
        return;
    const Person* found = nullptr;
    for (const Person& p : vault_->people()) {
        if (p.id == *person) {
            found = &p;
            break;
        }
    }
    if (!found || !record_)
        return;
    SavedMeeting copy = *record_;
    if (copy.adopt(voice, found->name, found->id)) {
        setRecord(copy);
        writeThrough();
        pushNames();
    }
}

}  // namespace velmo
