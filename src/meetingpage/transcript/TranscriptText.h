#pragma once
// The transcript section's decisions: the recording note beside its heading, the tint behind
// a turn or row, and the label of a stretch the engine could not transcribe.
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "archive/store/RecordingState.h"
#include "audio/recording/AudioSpan.h"

namespace velmo {

class TranscriptText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Where a turn's text starts, right of the turn's edge (the speaker's dot and a gap);
    // where a plain row's starts (the time's column and a gap); the gap before the question
    // tag, whose room a plain row's text leaves on its right.
    Q_PROPERTY(qreal turnInset READ turnInset CONSTANT)
    Q_PROPERTY(qreal lineInset READ lineInset CONSTANT)
    Q_PROPERTY(qreal tagGap READ tagGap CONSTANT)
public:
    using QObject::QObject;

    static constexpr qreal turnInset() { return 26 + 12; }
    static constexpr qreal lineInset() { return 58 + 12; }
    static constexpr qreal tagGap() { return 12; }
    // The font of the transcript's text, plain and word flow alike, at text scale `scale`.
    Q_INVOKABLE static QFont font(double scale);

    // Nothing on the live page, nor for a playable recording or before the check.
    static QString recordingNote(bool live, const std::optional<RecordingState>& sound);
    // The note beside the heading of a saved meeting: why some of it was not heard, when the
    // meeting knows why, then the recording note, joined by " · ".
    static QString headingNote(bool live, const std::optional<RecordingState>& sound,
                               const std::optional<QString>& unheardReason);
    // Opacity of the ink behind a turn: 0.03 while hot (hovered or its popover open) where
    // speakers can be named, plus 0.03 for a question.
    Q_INVOKABLE static double tint(bool editing, bool hot, bool question);
    // The span's length, written as a length so it does not read as a time in the
    // meeting: "받아쓰지 못한 부분 · 1분 1초".
    static QString unheardLabel(const AudioSpan& span);
};

}  // namespace velmo
