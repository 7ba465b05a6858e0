/*
 * Forms the owner and due text of a to-do and carries a tick from the drawn line back to the saved
 * record. A tick is first resolved against the library's current ledger, since the line may have
 * been drawn from an older copy, and only then handed to the library as an edit.
 */
#include "meetingpage/window/TodoLine.h"

#include "analytics/Analytics.h"
#include "archive/store/MeetingLibrary.h"
#include "platform/Log.h"

namespace velmo {

std::optional<QString> TodoLine::ownerLabel(const SavedMeeting& meeting, const LedgerEntry& entry) {
    if (!entry.owner)
        return std::nullopt;
    const bool side = *entry.owner == QLatin1String("me") || *entry.owner == QLatin1String("them");
    if (side && meeting.mode != QLatin1String("remote"))
        return std::nullopt;
    return meeting.ownerName(*entry.owner);
}

QString TodoLine::meta(const SavedMeeting& meeting, const LedgerEntry& entry) {
    QStringList parts;
    if (const auto owner = ownerLabel(meeting, entry))
        parts.append(*owner);
    if (entry.due)
        parts.append(*entry.due);
    return parts.join(QStringLiteral(" · "));
}

std::optional<int> TodoLine::target(const QList<LedgerEntry>& ledger, int index, const LedgerEntry& shown) {
    auto same = [&](const LedgerEntry& e) { return e.kind == shown.kind && e.text == shown.text; };
    // The drawn position is tried first so that duplicates stay apart: with equal entries at 1 and
    // 4, a tick on 4 stays on 4 instead of moving to 1.
    if (index >= 0 && index < ledger.size() && same(ledger.at(index)))
        return index;
    for (int i = 0; i < ledger.size(); ++i)
        if (same(ledger.at(i)))
            return i;
    return std::nullopt;
}

bool TodoLine::tick(MeetingLibrary& library, const QString& meetingId, int index, const LedgerEntry& shown) {
    // Taken from what was shown, not from the stored entry, so ticking the same stale line twice
    // sets the same value twice.
    const bool done = !shown.done;
    // Sent before the lookup, so a tick that is dropped below is counted as well.
    Analytics::send(AnalyticsEvent::todoChecked(done));
    const SavedMeeting* current = library.find(meetingId);
    if (!current)
        return false;
    const std::optional<int> at = target(current->ledger, index, shown);
    if (!at) {
        Log::info(QStringLiteral("to-do tick dropped: the notes of %1 no longer hold it").arg(meetingId));
        return false;
    }
    // Made to the whole record, perhaps later on the library's writer: it holds its own
    // copies.
    return library.edit(meetingId, [at = *at, done](SavedMeeting& m) {
        // The ledger may have become shorter by the time this runs; target() never gives a
        // negative index, so the upper bound is enough.
        if (at < m.ledger.size())
            m.ledger[at].done = done;
    });
}

}  // namespace velmo
