// Questions asked while no source was connected, caught up once something can be searched:
// the typed ones still on the island go the typed question's road again, and every kept
// question of every saved meeting is searched and answered in the background.
#include "archive/store/MeetingLibrary.h"
#include "meeting/MeetingModel.h"
#include "meeting/MeetingRules.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

namespace {

struct KeptPair {
    QString meetingId;
    SavedQuestion question;
};

QList<KeptPair> keptWork(const QList<SavedMeeting>& meetings) {
    QList<KeptPair> work;
    for (const SavedMeeting& m : meetings)
        for (const SavedQuestion& q : m.questions)
            if (q.noSource.value_or(false))
                work.append(KeptPair{m.id, q});
    return work;
}

}  // namespace

void MeetingModel::searchKeptQuestions() {
    if (!sourceConnected())
        return;
    QStringList again;
    for (const Block& b : blocks())
        if (b.noSource && b.origin.isTyped())
            again.append(b.id);
    for (const QString& id : again) {
        QString text;
        update(id, [&](Block& b) {
            b.noSource = false;
            b.firstNoSource = false;
            b.waitingSync.reset();
            b.phase = Block::Phase::finding();
            b.answerDone = false;
            text = b.question;
        });
        search(id, text, Block::Origin::typed(), false);
    }
    // One background search at a time: a call made while one runs makes it look again
    // for what is kept once it is done, so no two tasks search the same question.
    if (keptRunning_) {
        keptAgain_ = true;
        return;
    }
    if (keptWork(library_->meetings()).isEmpty())
        return;
    keptRunning_ = true;
    QPointer<MeetingModel> self(this);
    spawnNow([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto searching = self->keptTask();
        co_await std::move(searching);
    });
}

QCoro::Task<void> MeetingModel::keptTask() {
    QPointer<MeetingModel> self(this);
    while (true) {
        keptAgain_ = false;
        const QList<KeptPair> work = keptWork(library_->meetings());
        if (work.isEmpty())
            break;
        Log::info(QStringLiteral("searching %1 questions kept without a connection").arg(work.size()));
        auto waiting = waitForEngine();
        const std::optional<EngineClient> client = co_await std::move(waiting);
        if (!self)
            co_return;
        if (!client)
            break;
        for (const KeptPair& pair : work) {
            const SavedQuestion& old = pair.question;
            std::optional<AskResponse> reply;
            try {
                auto asking = client->ask(old.question, {}, false);
                reply = co_await std::move(asking);
            } catch (...) {
            }
            if (!self)
                co_return;
            // A failed search, or a reply that reports a failure of its own (credit, key,
            // network), leaves the question kept for the next try.
            if (!reply || reply->errorKind)
                continue;
            SavedQuestion fresh = old;
            fresh.cards.clear();
            for (const Card& c : reply->cards)
                fresh.cards.append(Block::stored(c));
            fresh.noSource.reset();
            fresh.answer.reset();
            fresh.extractive.reset();
            fresh.cited.clear();
            if (reply->shown && !reply->lowConfidence && !reply->cards.isEmpty()) {
                const QList<qint64> chunks = meeting::answerChunks(reply->cards);
                std::optional<Answer> written;
                try {
                    auto answering = client->answer(old.question, {}, chunks, false);
                    written = co_await std::move(answering);
                } catch (...) {
                }
                if (!self)
                    co_return;
                // A failed answer request is no answer: the question stays kept and is
                // asked again at the next call, never saved as answered.
                if (!written)
                    continue;
                fresh.answer = written->answer;
                fresh.extractive = written->extractive ? std::optional<bool>(true) : std::nullopt;
                fresh.cited = written->cited.value_or(QList<qint64>());
                fresh.unanswered = meeting::saysNoAnswer(written->answer);
            } else {
                fresh.unanswered = !reply->shown || reply->cards.isEmpty();
            }
            library_->update(pair.meetingId, [fresh](SavedMeeting& m) { m.setQuestion(fresh); });
            // The running meeting's checkpoint rewrites its questions from the blocks: a
            // spoken block still kept takes the result too, so it survives that.
            if (record_ && record_->id == pair.meetingId) {
                for (const Block& b : blocks()) {
                    if (b.id != fresh.id || !b.noSource || b.origin.isTyped())
                        continue;
                    update(b.id, [&](Block& x) {
                        x.noSource = false;
                        x.firstNoSource = false;
                        x.waitingSync.reset();
                        x.cards = reply->cards;
                        x.shown = reply->shown;
                        x.fallback = reply->lowConfidence;
                        x.answer = fresh.answer;
                        x.extractive = fresh.extractive.value_or(false);
                        x.cited = fresh.cited;
                        x.phase = Block::Phase::found();
                        x.answerDone = true;
                    });
                    break;
                }
            }
        }
        if (!keptAgain_)
            break;
    }
    if (self)
        keptRunning_ = false;
}

}  // namespace velmo
