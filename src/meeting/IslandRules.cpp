#include "meeting/IslandRules.h"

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
    if (blocks.size() < 2)
        return {};
    QList<MeetingBlock> out = blocks.mid(0, std::min<qsizetype>(blocks.size(), 4));
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<qint64> collapseWait(std::optional<qint64> delayMs, std::optional<MeetingMode> mode) {
    if (delayMs)
        return delayMs;
    if (!mode)
        return std::nullopt;
    return *mode == MeetingMode::inPerson ? 30'000 : 12'000;
}

}  // namespace velmo::island
