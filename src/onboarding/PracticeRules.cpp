/*
 * Picks example questions for the practice steps, builds the line the practice meeting plays, and
 * reads a step's outcome from the meeting's blocks. No state is kept between calls: each result
 * depends on the arguments alone. The lists from choose() and sampleExamples() have the form
 * meetingLine() takes as examples, and latest() judges the blocks that come of asking.
 */
#include "onboarding/PracticeRules.h"

#include <algorithm>

namespace velmo::PracticeRules {

QStringList candidates() {
    return {QStringLiteral("이 프로젝트는 어떻게 실행해요?"), QStringLiteral("테스트는 어떻게 돌려요?"),
            QStringLiteral("설치는 어떻게 해요?"),           QStringLiteral("배포는 어떻게 해요?"),
            QStringLiteral("환경 변수는 어디서 설정해요?"),  QStringLiteral("API 키는 어디에 둬요?")};
}

QStringList choose(const QList<Reply>& replies) {
    const auto byScore = [](const Reply& a, const Reply& b) { return a.score > b.score; };
    QList<Reply> certain;
    for (const Reply& r : replies)
        if (r.certain)
            certain.append(r);
    // The stable sort keeps arrival order among equal scores: 0.7, 0.9, 0.9 gives the second, the
    // third, then the first.
    std::stable_sort(certain.begin(), certain.end(), byScore);
    QStringList out;
    if (!certain.isEmpty()) {
        for (qsizetype i = 0; i < std::min<qsizetype>(3, certain.size()); ++i)
            out.append(certain[i].question);
        return out;
    }
    if (replies.isEmpty())
        return candidates().mid(0, 2);
    QList<Reply> all = replies;
    std::stable_sort(all.begin(), all.end(), byScore);
    for (qsizetype i = 0; i < std::min<qsizetype>(2, all.size()); ++i)
        out.append(all[i].question);
    return out;
}

bool sampleReady(const std::optional<IndexState>& info) { return info && info->sample && info->sample->ready; }

QStringList sampleExamples(const IndexState::SampleInfo& sample) {
    QStringList out;
    for (const auto& q : sample.questions) {
        if (q.use == QStringLiteral("ask"))
            out.append(q.text);
        if (out.size() == 3)
            break;
    }
    return out;
}

std::optional<Line> meetingLine(bool fromSample, const std::optional<IndexState::SampleInfo>& sample,
                                const std::optional<QStringList>& examples) {
    // With `fromSample` the examples are not a fallback: a sample that is absent or has no
    // "spoken" question gives no line.
    if (fromSample) {
        if (sample)
            for (const auto& q : sample->questions)
                if (q.use == QStringLiteral("spoken"))
                    return Line{q.text, q.text};
        return std::nullopt;
    }
    if (!examples || examples->isEmpty())
        return std::nullopt;
    const QString q = examples->size() >= 2 ? examples->at(1) : examples->first();
    // The question mark is added to the spoken text alone; the search text stays the example as
    // given.
    const QString asked = q.endsWith(QLatin1Char('?')) ? q : q + QLatin1Char('?');
    return Line{QStringLiteral("음, ") + asked + QStringLiteral(" 혹시 아는 분 있어요?"), q};
}

PracticeOutcome latest(const QList<MeetingBlock>& blocks, const std::optional<QDateTime>& since, OnboardingStep step) {
    if (!since || (step != OnboardingStep::ask && step != OnboardingStep::meeting))
        return PracticeOutcome::waiting;
    // The newest matching question: after a first miss, a later try can still succeed.
    for (const MeetingBlock& b : blocks) {
        // A block asked exactly at `since` counts.
        if (b.at < *since)
            continue;
        if (step == OnboardingStep::ask ? !b.origin.isTyped() : !b.origin.isVoice())
            continue;
        if (b.phase.isFinding())
            return PracticeOutcome::finding;
        if (b.phase.isFailed())
            return PracticeOutcome::missed;
        // An answer opening with this sentence, which says the material found holds no answer, is
        // no success even with cards; it falls through to `near`. A shown block with cards and no
        // answer text counts as answered.
        if (b.shown && !b.cards.isEmpty() &&
            (!b.answer || !b.answer->startsWith(QStringLiteral("찾은 자료에는 답이 없어요"))))
            return PracticeOutcome::answered;
        return b.cards.isEmpty() ? PracticeOutcome::missed : PracticeOutcome::near;
    }
    return PracticeOutcome::waiting;
}

bool fromPractice(const MeetingBlock& block, const std::optional<QDateTime>& since) {
    // The `practice` mark is enough by itself; `since` matters only for typed questions.
    return block.practice || (since && block.at >= *since && block.origin.isTyped());
}

}  // namespace velmo::PracticeRules
