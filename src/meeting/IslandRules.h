#pragma once
// The island's pure choices over a snapshot of the question blocks (newest first): which
// block the card shows, which recent questions sit in the trail, and how long a finished
// answer stays before it collapses.
#include <QList>
#include <QString>
#include <optional>

#include "meeting/MeetingBlock.h"
#include "meeting/MeetingMode.h"

namespace velmo::island {

// The block whose card is shown: none unless an answer is shown; the peeked block wins
// over the shown one, with no fall-back when the peeked block is gone.
std::optional<MeetingBlock> current(bool answerShown, const QString& shownId, const std::optional<QString>& peeking,
                                    const QList<MeetingBlock>& blocks);
// The four newest blocks, oldest of them first; empty with fewer than two. A practice
// question asked more than once counts once, as its newest block.
QList<MeetingBlock> trail(const QList<MeetingBlock>& blocks);
// The wait before a finished answer collapses: the given delay, else 30 s in person and
// 12 s remote; none without a mode.
std::optional<qint64> collapseWait(std::optional<qint64> delayMs, std::optional<MeetingMode> mode);
// Pill hover debounce: 0.12 s entering, 0.22 s leaving.
inline qint64 pillDebounceMs(bool inside) { return inside ? 120 : 220; }

}  // namespace velmo::island
