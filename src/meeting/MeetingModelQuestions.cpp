// Questions: one block per question heard, typed or relayed, searched through the engine
// and answered with cards it cites, or kept until a source is connected.
#include "archive/store/MeetingLibrary.h"
#include "archive/presentation/MeetingStats.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineTransportError.h"
#include "meeting/MeetingModel.h"
#include "meeting/MeetingRules.h"
#include "platform/Preferences.h"
#include "platform/Attempt.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

AOrigin MeetingModel::analyticsOrigin(const Block::Origin& origin) {
    switch (origin.which) {
    case Block::Origin::Case::voice:
        return AOrigin::voice;
    case Block::Origin::Case::slack:
        return AOrigin::slack;
    case Block::Origin::Case::typed:
        break;
    }
    return AOrigin::typed;
}

// One counter serves both letters, so a number is not reused between them: with counter_ at 4, a
// looked-up question gets "m5" and a reveal right after it gets "v6".
QString MeetingModel::nextId(QChar letter) {
    ++counter_;
    return letter + QString::number(counter_);
}

void MeetingModel::lookUp(const QString& text, const Block::Origin& origin, bool sample, bool fromGuide) {
    const QString id = nextId(QLatin1Char('m'));
    // The id is tied to its meeting before insert() runs, because insert() and update() compare
    // this entry with record_ to decide whether to write through. A question asked with no record
    // has no entry.
    if (record_)
        meetingOf_.insert(id, record_->id);
    else
        meetingOf_.remove(id);
    Block block;
    block.id = id;
    block.question = text;
    block.origin = origin;
    block.at = clock_->now();
    block.sample = sample;
    block.practice = isRunning() ? practicing_ : false;
    block.fromGuide = fromGuide;
    insert(block);
    if (origin.isTyped())
        emit typedAsked();
    // A sample question skips the source check. When the question is kept, its block is already
    // marked done, so starting a search as well would work on a finished block.
    if (!sample && keepWithoutSource(id))
        return;
    search(id, text, origin, sample);
}

void MeetingModel::fromSlack(const QString& channel, const QString& author, const QString& text) {
    lookUp(text, Block::Origin::slack(channel, author), false);
}

// Blocks go in newest first, which live() relies on when it walks them backwards. Listing and
// writing come before any display state, so the early return below still leaves the question kept.
void MeetingModel::insert(const Block& block) {
    blocks_->prepend(block);
    emit blocksChanged();
    // A question of the running meeting is on disk as soon as it is asked.
    if (record_ && meetingOf_.value(block.id) == record_->id)
        writeThrough();
    if (block.origin.isTyped()) {
        setPeeking(std::nullopt);
    } else {
        // When islandQuiet reports true during a running meeting, an untyped question changes
        // nothing on display: what is shown, the peek and a pending collapse all stay as they
        // were.
        if (isRunning() && islandQuiet && islandQuiet())
            return;
        setAsking(false);
        // The answer under the pointer is pinned as the peeked one before setShown() below
        // replaces shown_; done later, this would pin the new question instead.
        if (hovering_ && !peeking_ && shown_.isAnswer())
            setPeeking(shown_.id);
    }
    if (!peeking_)
        setPresenting(false);
    setShown(Shown::answerOf(block.id));
    collapse_.cancel();
}

// Returns false and changes nothing when a source is connected. Otherwise the block is closed
// without a search and true tells lookUp() to stop. searchKeptQuestions() later clears these flags
// on typed blocks and sends them through search() under the same id.
bool MeetingModel::keepWithoutSource(const QString& id) {
    if (sourceConnected())
        return false;
    const std::optional<QString> sync = firstSync ? firstSync() : std::nullopt;
    bool first = false;
    // The hint is used up only when no first sync is reported: the first such question gets
    // firstNoSource and the stored preference keeps later ones from getting it. A question asked
    // during a sync carries the sync text and leaves the hint unused.
    if (!sync) {
        const QString& key = Preferences::noSourceHintShown;
        if (!Preferences::flag(*defaults_, key)) {
            defaults_->set(key, true);
            first = true;
        }
    }
    update(id, [&](Block& b) {
        b.noSource = true;
        b.firstNoSource = first;
        b.waitingSync = sync;
        b.phase = Block::Phase::found();
        b.answerDone = true;
    });
    if (const Block* b = findBlock(id); b && b->id == id) {
        // findBlock() also returns blocks held in closing_, so the list itself is scanned: only a
        // listed block is counted here. Adding the id to outcomeSent_ also makes countOutcome()
        // skip it while the id stays there.
        bool inBlocks = false;
        for (const Block& x : blocks())
            if (x.id == id) {
                inBlocks = true;
                break;
            }
        if (inBlocks && !outcomeSent_.contains(id)) {
            outcomeSent_.insert(id);
            send(AnalyticsEvent::questionUnanswered(analyticsOrigin(b->origin), AUnanswered::noSource, b->practice));
        }
    }
    checkpoint();
    scheduleCollapse();
    return true;
}

void MeetingModel::search(const QString& id, const QString& text, const Block::Origin& origin, bool sample) {
    spawnNow([this, id, text, origin, sample]() { return searchTask(id, text, origin, sample); });
}

// Runs one question from engine wait to answer. The model can be destroyed while the task is
// suspended, so self is checked after each wait before a member is touched; the parameters are
// taken by value so they outlive the caller.
QCoro::Task<void> MeetingModel::searchTask(QString id, QString text, Block::Origin origin, bool sample) {
    QPointer<MeetingModel> self(this);
    auto waiting = waitForEngine();
    const std::optional<EngineClient> client = co_await std::move(waiting);
    if (!self || !client)
        co_return;
    auto holding = hold();
    co_await std::move(holding);
    if (!self)
        co_return;

    // Read after both waits, so the request carries the context lines as they stand when it is
    // sent, not when the question was asked.
    const QStringList context = contextFor(meeting::ContextFor::search, id, origin.isTyped());
    auto asking = attempt(client->ask(text, context, sample));
    const Attempt<AskResponse> reply = co_await std::move(asking);
    if (!self)
        co_return;
    if (!reply) {
        const QString why = explain(reply.error);
        update(id, [&](Block& b) {
            b.phase = Block::Phase::failed(why);
            b.answerDone = true;
        });
        co_return;
    }
    // A reply can arrive and still report an error of its own. The block then counts as found,
    // with whatever cards came, and carries the message in trouble; only a request that failed
    // outright sets the failed phase.
    const std::optional<QString> trouble =
        reply->errorKind ? std::optional<QString>(say(*reply->errorKind, reply->errorHost, reply->errorDetail)) : std::nullopt;
    // answerDone is left alone here, since answer() sets it. For a block in closing_, setting it
    // now would drop the block before its answer could be stored.
    update(id, [&](Block& b) {
        b.cards = reply->cards;
        b.shown = reply->shown;
        b.fallback = reply->lowConfidence;
        b.phase = Block::Phase::found();
        b.trouble = trouble;
    });
    if (reply->errorKind)
        countError(*reply->errorKind, APlace::ask);
    Log::info(QStringLiteral("asked %1: %2 cards, shown %3%4")
                  .arg(id)
                  .arg(reply->cards.size())
                  .arg(reply->shown ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(reply->errorKind ? QStringLiteral(", failed: ") + *reply->errorKind : QString()));
    auto answering = answer(id, text, *client);
    co_await std::move(answering);
}

// With holdMs_ below 1 there is no sleep at all. A cancelled sleep just ends the wait early and
// the caller goes on; other exceptions pass through to it.
QCoro::Task<void> MeetingModel::hold() {
    if (holdMs_ < 1)
        co_return;
    try {
        auto sleeping = clock_->sleep(holdMs_);
        co_await std::move(sleeping);
    } catch (const Cancelled&) {
    }
}

QStringList MeetingModel::contextFor(meeting::ContextFor request, const QString& id, bool typed) const {
    const Block* block = findBlock(id);
    if (!block)
        return {};
    // The context holds the lines of the meeting last heard: the block's own while it runs
    // and after it ends, until the next meeting starts.
    const auto asked = meetingOf_.constFind(id);
    // A question asked in meeting A counts while record_ is A or empty. Once record_ is meeting B
    // this turns false, as context_ may then hold B's lines. A question with no meeting entry is
    // false too.
    const bool during = asked != meetingOf_.cend() && (!record_ || record_->id == asked.value());
    const meeting::ContextFacts facts{during, typed, block->sample,
                                      block->practice || block->fromGuide};
    QStringList lines;
    if (meeting::carriesContext(request, facts))
        for (const meeting::ContextLine& c : context_)
            lines.append(c.line);
    return lines;
}

// The pointer leads into the list or into closing_, so it must not be kept across a wait or an
// update(): either can change or remove the block. Null means the id is in neither.
const MeetingModel::Block* MeetingModel::findBlock(const QString& id) const {
    for (const Block& b : blocks())
        if (b.id == id)
            return &b;
    auto it = closing_.constFind(id);
    return it == closing_.cend() ? nullptr : &it.value();
}

QCoro::Task<void> MeetingModel::answer(QString id, QString text, EngineClient client) {
    QPointer<MeetingModel> self(this);
    auto holding = hold();
    co_await std::move(holding);
    if (!self)
        co_return;
    const Block* block = findBlock(id);
    // Cards that are not shown, or are only a fallback, get no written answer. The block is still
    // marked done and counted, so it does not stay waiting.
    if (!block || !block->shown || block->fallback) {
        update(id, [](Block& b) { b.answerDone = true; });
        countOutcome(id);
        scheduleCollapse();
        co_return;
    }
    // Everything needed from the block is copied before the request is awaited, because the
    // pointer may no longer be valid afterwards.
    const QList<qint64> chunks = meeting::answerChunks(block->cards);
    const QStringList context = contextFor(meeting::ContextFor::answer, id, block->origin.isTyped());
    const bool sample = block->sample;
    auto asking = attempt(client.answer(text, context, chunks, sample));
    const Attempt<Answer> reply = co_await std::move(asking);
    if (!self)
        co_return;
    if (reply) {
        update(id, [&](Block& b) {
            b.answer = reply->answer;
            b.extractive = reply->extractive;
            b.cited = reply->cited.value_or(QList<qint64>());
            b.answerDone = true;
        });
        // This is an error reported inside an answer that did arrive; reply.error, used further
        // down, is the failure of the request itself.
        if (!reply->error)
            keyMayBeTaken(client);
        countOutcome(id);
        checkpoint();
        if (reply->dropped)
            Log::info(QStringLiteral("answer %1: dropped %2").arg(id, *reply->dropped));
        scheduleCollapse();
        co_return;
    }
    // A failed answer request leaves the question unanswered, in the record and in the
    // meeting's figures alike.
    Log::info(QStringLiteral("answer %1 failed: ").arg(id) + cause(reply.error));
    const QString why = explain(reply.error);
    update(id, [&](Block& b) {
        b.answer.reset();
        b.extractive = false;
        b.cited.clear();
        b.answerDone = true;
        b.phase = Block::Phase::failed(why);
    });
    // The answer was cleared and the phase is failed, so countOutcome() reports any shown cards as
    // unanswered and sends no questionUnanswered event.
    countOutcome(id);
    checkpoint();
    scheduleCollapse();
}

// Looks for the block in the list first and then among the closing ones; an unknown id is ignored,
// so late replies need no check of their own. Only a change to a listed block emits blocksChanged
// or writes through to the running record.
void MeetingModel::update(const QString& id, const std::function<void(Block&)>& change) {
    std::optional<Block> changed;
    if (blocks_->change(id, [&](Block& b) {
            change(b);
            changed = b;
        })) {
        emit blocksChanged();
        settle(*changed);
        if (record_ && meetingOf_.value(id) == record_->id)
            writeThrough();
        return;
    }
    auto it = closing_.find(id);
    if (it == closing_.end())
        return;
    Block copy = it.value();
    change(copy);
    // A closing block is held only until its answer is done. After that findBlock() no longer
    // returns it, so anything needed from it must be read before the final change.
    if (copy.answerDone)
        closing_.erase(it);
    else
        it.value() = copy;
    settle(copy);
}

// Reports each id once, and can send two events for it. Three shown cards with an answer that says
// there is none send answerShown as unanswered, then questionUnanswered with saidNoAnswer. The
// same cards with no answer at all, as for a fallback, send only the first.
void MeetingModel::countOutcome(const QString& id) {
    const Block* b = findBlock(id);
    if (!b)
        return;
    if (outcomeSent_.contains(id))
        return;
    outcomeSent_.insert(id);
    const bool practice = b->sample || b->practice;
    const AOrigin origin = analyticsOrigin(b->origin);
    const bool noAnswer = meeting::saysNoAnswer(b->answer);
    if (b->shown && !b->cards.isEmpty())
        send(MeetingStats::answerShown(origin, b->cards, b->fallback, b->answer.has_value() && !noAnswer, practice));
    if (b->phase.isFound() && (!b->shown || b->cards.isEmpty() || (b->answer && noAnswer))) {
        const AUnanswered reason =
            (b->shown && !b->cards.isEmpty() && noAnswer) ? AUnanswered::saidNoAnswer : AUnanswered::noCards;
        send(AnalyticsEvent::questionUnanswered(origin, reason, practice));
    }
}

// The block appears at once, still without a result, and revealTask() fills it in. No meetingOf_
// entry is made for the id, so the block is neither written through nor included by live().
void MeetingModel::reveal(const Rehearsal& rehearsal) {
    const QString id = nextId(QLatin1Char('v'));
    Block block;
    block.id = id;
    block.question = rehearsal.question;
    block.origin = Block::Origin::spoken(std::nullopt);
    block.at = clock_->now();
    block.sample = rehearsal.sample;
    block.practice = true;
    insert(block);
    auto result = rehearsal.result;
    spawnNow([this, id, result]() { return revealTask(id, result); });
}

QCoro::Task<void> MeetingModel::revealTask(QString id, std::shared_ptr<QCoro::Task<std::optional<Rehearsed>>> result) {
    QPointer<MeetingModel> self(this);
    std::optional<Rehearsed> outcome;
    if (result) {
        try {
            // The task is moved out of the shared pointer, so a rehearsal can be awaited only
            // once. A null pointer, an exception and an empty result all end in the failed phase
            // below.
            outcome = co_await std::move(*result);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    if (!outcome) {
        update(id, [](Block& b) {
            b.phase = Block::Phase::failed(QStringLiteral("답을 찾지 못했어요"));
            b.answerDone = true;
        });
        co_return;
    }
    const AskResponse& ask = outcome->ask;
    const std::optional<QString> trouble =
        ask.errorKind ? std::optional<QString>(say(*ask.errorKind, ask.errorHost, ask.errorDetail)) : std::nullopt;
    update(id, [&](Block& b) {
        b.cards = ask.cards;
        b.shown = ask.shown;
        b.fallback = ask.lowConfidence;
        b.trouble = trouble;
        b.phase = Block::Phase::found();
        // A rehearsal may hold cards but no answer, when the answer request failed or was not
        // made. The block then still counts as found, with its answer fields empty.
        b.answer = outcome->answer ? outcome->answer->answer : std::nullopt;
        b.extractive = outcome->answer && outcome->answer->extractive;
        b.cited = outcome->answer ? outcome->answer->cited.value_or(QList<qint64>()) : QList<qint64>();
        b.answerDone = true;
    });
    if (ask.errorKind)
        countError(*ask.errorKind, APlace::meeting);
    countOutcome(id);
    scheduleCollapse();
}

// Gives a copy of the running record with its questions rebuilt from the blocks, leaving record_
// itself untouched. Walking backwards puts the oldest question first; blocks of other meetings,
// and those for which saved() gives nothing, are left out.
std::optional<SavedMeeting> MeetingModel::live() const {
    if (!isRunning() || !record_)
        return std::nullopt;
    SavedMeeting copy = *record_;
    copy.questions.clear();
    for (auto it = blocks().crbegin(); it != blocks().crend(); ++it) {
        if (meetingOf_.value(it->id) != record_->id)
            continue;
        if (auto q = it->saved())
            copy.questions.append(*q);
    }
    return copy;
}

}  // namespace velmo
