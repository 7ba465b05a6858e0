#pragma once
// A transcript as a flat list: its lines in order, with the stretches the engine could not
// transcribe (unheard spans) placed among them by time.
#include <QList>
#include <QString>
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
    // after its start (a line without an offset takes none); the rest come last. Spans
    // with equal starts keep their given order.
    static QList<TranscriptRow> rows(const QList<TranscriptLine>& lines, const QList<AudioSpan>& unheard);
    // "unheard 61250".
    static QString unheardId(const AudioSpan& span);
    static QString unheardListKey(const AudioSpan& span, int position);
};

}  // namespace velmo
