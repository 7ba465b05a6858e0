#pragma once
// A transcript as a flat list: its lines in order, with the stretches the engine could not
// transcribe (unheard spans) placed among them by time.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "archive/records/TranscriptLine.h"
#include "audio/recording/AudioSpan.h"

namespace velmo {

struct TranscriptRow {
    std::variant<TranscriptLine, AudioSpan> value;

    bool isLine() const { return std::holds_alternative<TranscriptLine>(value); }
    const TranscriptLine& line() const { return std::get<TranscriptLine>(value); }
    const AudioSpan& unheard() const { return std::get<AudioSpan>(value); }

    // The line's key, or "unheard <start>".
    QString id() const;
    // The key of the row in a list at `position`: two spans may share a start, and so an
    // id, so unheard rows add their position.
    QString listKey(int position) const;

    // Lines in their order; each span comes before the first line whose audio offset lies
    // after its start; the rest come last. Spans with equal starts keep their given order.
    // A line without an offset (nothing was recorded) takes the spans that ended by the
    // time it was heard, on the meeting's clock from `start`, the meeting's start; without
    // `start` it takes none.
    static QList<TranscriptRow> rows(const QList<TranscriptLine>& lines, const QList<AudioSpan>& unheard,
                                     const std::optional<QDateTime>& start = std::nullopt);
    // "unheard 61250".
    static QString unheardId(const AudioSpan& span);
    static QString unheardListKey(const AudioSpan& span, int position);
};

}  // namespace velmo
