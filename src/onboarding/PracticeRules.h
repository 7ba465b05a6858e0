#pragma once
// The practice steps' decisions: the candidate questions, which examples to offer from the
// engine's answers or the sample data, the line the practice meeting plays, and the
// outcome a practice step shows.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/replies/IndexState.h"
#include "meeting/MeetingBlock.h"
#include "onboarding/OnboardingStep.h"

namespace velmo {

// The outcome of a practice step.
enum class PracticeOutcome { waiting, finding, answered, near, missed };

namespace PracticeRules {

// Asked of the engine, in this order, when the examples come from the engine.
QStringList candidates();

// One candidate's reply: `certain` when it was shown with cards; `score` its best match.
struct Reply {
    QString question;
    bool certain = false;
    double score = 0;
};
// From the replies in arrival order: the first three certain ones by score (arrival order
// among equal scores); with none certain the best two of all; with no reply at all the
// first two candidates.
QStringList choose(const QList<Reply>& replies);

// The index information carries sample data that is ready.
bool sampleReady(const std::optional<IndexState>& info);
// The sample's questions for asking ("use" "ask"), at most three, in its order.
QStringList sampleExamples(const IndexState::SampleInfo& sample);

struct Line {
    QString spoken;  // what the practice meeting plays
    QString search;  // what the engine is asked for it
    bool operator==(const Line&) const = default;
};
// From the sample (its first "spoken" question, unchanged) when `fromSample`; otherwise
// the second example (or the only one) framed as a colleague's question.
std::optional<Line> meetingLine(bool fromSample, const std::optional<IndexState::SampleInfo>& sample,
                                const std::optional<QStringList>& examples);

// What a practice step shows: the newest question of the step's origin (typed for the
// question step, spoken for the meeting step) asked since `since`. `blocks` is newest first.
PracticeOutcome latest(const QList<MeetingBlock>& blocks, const std::optional<QDateTime>& since, OnboardingStep step);

// Whether `block` is a practice step's question: heard in a practice meeting, or typed since
// the practice began at `since` (an example question is asked as if typed).
bool fromPractice(const MeetingBlock& block, const std::optional<QDateTime>& since);

}  // namespace PracticeRules
}  // namespace velmo
