// The onboarding guide's practice question, answered ahead of time so that the practice
// meeting can reveal it when its replay ends. Failures are missing parts of the result.
#include "meeting/MeetingModel.h"
#include "meeting/MeetingRules.h"

namespace velmo {

std::optional<EngineClient> MeetingModel::engineClient() const { return engine_->client(); }

QCoro::Task<std::optional<MeetingModel::Rehearsed>> MeetingModel::rehearse(QString question, bool sample) {
    QPointer<MeetingModel> self(this);
    auto waiting = waitForEngine();
    const std::optional<EngineClient> client = co_await std::move(waiting);
    if (!self || !client)
        co_return std::nullopt;
    std::optional<AskResponse> reply;
    try {
        auto asking = client->ask(question, {}, sample);
        reply = co_await std::move(asking);
    } catch (...) {
        co_return std::nullopt;
    }
    Rehearsed result{*reply, std::nullopt};
    if (!reply->shown || reply->lowConfidence || reply->cards.isEmpty())
        co_return result;
    const QList<qint64> chunks = meeting::answerChunks(reply->cards);
    try {
        auto answering = client->answer(question, {}, chunks, sample);
        result.answer = co_await std::move(answering);
    } catch (...) {
        result.answer.reset();
    }
    co_return result;
}

}  // namespace velmo
