/*
 * Answers each question from its arguments alone, holding no state, and relies on the caller
 * passing blocks newest first.
 */
#include "meeting/IslandRules.h"

#include <QStringList>
#include <algorithm>

namespace velmo::island {

std::optional<MeetingBlock> current(bool answerShown, const QString& shownId, const std::optional<QString>& peeking,
                                    const QList<MeetingBlock>& blocks) {
    if (!answerShown)
        return std::nullopt;
    const QString key = peeking.value_or(shownId);
    for (const MeetingBlock& b : blocks)
        if (b.id == key)
            return b;
    return std::nullopt;
}

QList<MeetingBlock> trail(const QList<MeetingBlock>& blocks) {
    QList<MeetingBlock> out;
    // A practice question tried again keeps the tab of its newest try only.
    QStringList practiced;
    for (const MeetingBlock& b : blocks) {
        // The limit counts kept blocks, so a skipped repeat takes no place: practice questions A,
        // B, A, C, D, newest first, come out as D, C, B, A.
        if (out.size() == 4)
            break;
        if (b.practice || b.fromGuide) {
            if (practiced.contains(b.question))
                continue;
            practiced.append(b.question);
        }
        out.append(b);
    }
    if (out.size() < 2)
        return {};
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<qint64> collapseWait(std::optional<qint64> delayMs, std::optional<MeetingMode> mode) {
    // A given delay wins even without a mode, so 5000 with no mode still gives 5000.
    if (delayMs)
        return delayMs;
    if (!mode)
        return std::nullopt;
    return *mode == MeetingMode::inPerson ? 30'000 : 12'000;
}

}  // namespace velmo::island
