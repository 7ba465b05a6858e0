/*
 * Merges transcript lines and unheard spans into one list in a single pass, and makes the keys for
 * its rows.
 */
#include "meetingpage/transcript/TranscriptRow.h"

#include <algorithm>

namespace velmo {

QString TranscriptRow::unheardId(const AudioSpan& span) { return QStringLiteral("unheard %1").arg(span.start); }

// For a start of 61250 at position 3 this gives "unheard 61250 #3".
QString TranscriptRow::unheardListKey(const AudioSpan& span, int position) {
    return QStringLiteral("%1 #%2").arg(unheardId(span)).arg(position);
}

QString TranscriptRow::id() const { return isLine() ? line().key : unheardId(unheard()); }

QString TranscriptRow::listKey(int position) const {
    return isLine() ? line().key : unheardListKey(unheard(), position);
}

QList<TranscriptRow> TranscriptRow::rows(const QList<TranscriptLine>& lines, const QList<AudioSpan>& unheard,
                                         const std::optional<QDateTime>& start) {
    QList<AudioSpan> spans = unheard;
    std::stable_sort(spans.begin(), spans.end(), [](const AudioSpan& a, const AudioSpan& b) { return a.start < b.start; });
    QList<TranscriptRow> out;
    out.reserve(lines.size() + spans.size());
    // Only moves forward, so each span is placed once, and a span that has to wait holds back
    // those sorted after it.
    qsizetype cursor = 0;
    for (const TranscriptLine& line : lines) {
        if (line.audioAt) {
            // With lines at 1000 and 5000, a span starting at 1000 is not before the first line
            // and so lands between the two.
            while (cursor < spans.size() && spans[cursor].start < *line.audioAt)
                out.append(TranscriptRow{spans[cursor++]});
        } else if (start && start->isValid() && line.at.isValid()) {
            // The line was heard once its speech had ended: a span that ended by then was
            // said before it (a span's start may reach back into the silence before it).
            const qint64 heardAt = start->msecsTo(line.at);
            // A line heard 5000 ms after the start takes a span of 3000 to 5000, but one of 4000
            // to 6000 waits for a later line.
            while (cursor < spans.size() && spans[cursor].end <= heardAt)
                out.append(TranscriptRow{spans[cursor++]});
        }
        out.append(TranscriptRow{line});
    }
    while (cursor < spans.size())
        out.append(TranscriptRow{spans[cursor++]});
    return out;
}

}  // namespace velmo
