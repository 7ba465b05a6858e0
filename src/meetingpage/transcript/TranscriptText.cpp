/*
 * Stateless helpers that word the notes and labels of a transcript and set the tint behind a turn.
 * An empty string from recordingNote means there is nothing to say, and headingNote relies on that
 * to decide whether a separator is needed.
 */
#include "meetingpage/transcript/TranscriptText.h"

#include <QStringList>
#include <algorithm>

#include "design/ScaledFont.h"

namespace velmo {

QFont TranscriptText::font(double scale) { return ScaledFont::make({14.5, QFont::Normal}, scale); }

QString TranscriptText::recordingNote(bool live, const std::optional<RecordingState>& sound) {
    if (live || !sound)
        return {};
    switch (sound->kind) {
    case RecordingState::Kind::none: return QStringLiteral("녹음하지 않은 회의예요");
    case RecordingState::Kind::deleted: return QStringLiteral("녹음을 지웠어요");
    case RecordingState::Kind::available: return {};
    }
    // Covers a kind that matches none of the cases, which have no default.
    return {};
}

QString TranscriptText::headingNote(bool live, const std::optional<RecordingState>& sound,
                                   const std::optional<QString>& unheardReason) {
    const QString recording = recordingNote(live, sound);
    // Why some sound went unheard says something the recording note does not (a key that
    // stopped working half-way, a full disk): both stand there, the reason first.
    if (live || !unheardReason || unheardReason->isEmpty())
        return recording;
    return recording.isEmpty() ? *unheardReason : *unheardReason + QStringLiteral(" · ") + recording;
}

double TranscriptText::tint(bool editing, bool hot, bool question) {
    return (editing && hot ? 0.03 : 0.0) + (question ? 0.03 : 0.0);
}

QString TranscriptText::unheardLabel(const AudioSpan& span) {
    // A span that ends before it starts counts as zero. The division drops the remainder, so 61999
    // becomes 61 seconds.
    const qint64 seconds = std::max<qint64>(0, span.end - span.start) / 1000;
    QStringList parts;
    if (seconds >= 3600)
        parts << QStringLiteral("%1시간").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        parts << QStringLiteral("%1분").arg(seconds % 3600 / 60);
    // Units that are zero are left out, so 3600 seconds reads "1시간", but a span under one second
    // still gets "0초" rather than an empty label.
    if (seconds % 60 != 0 || parts.isEmpty())
        parts << QStringLiteral("%1초").arg(seconds % 60);
    return QStringLiteral("받아쓰지 못한 부분 · ") + parts.join(QLatin1Char(' '));
}

}  // namespace velmo
