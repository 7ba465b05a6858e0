#pragma once
// Keeps a page's playback focus on the word being heard: on start and on every position
// change of the player it finds the word (by a sorted index of starts, so a tick costs a
// binary search whatever the transcript's length) and moves the focus, and it publishes the
// voice speaking there. Going away clears the focus.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "archive/records/TranscriptLine.h"
#include "meetingpage/transcript/CurrentWord.h"

namespace velmo {

class PlaybackFocus;
class RecordingPlayer;

class CurrentWordWatch : public QObject {
    Q_OBJECT
public:
    CurrentWordWatch(RecordingPlayer* player, const QList<TranscriptLine>& lines, PlaybackFocus* focus,
                     QObject* parent = nullptr);
    ~CurrentWordWatch() override;

    // The same answers as RecordingPlayer::currentWord and ::speaker, from the index.
    std::optional<CurrentWord> wordAt(qint64 ms) const;
    std::optional<QString> speakerAt(qint64 ms) const;
    const std::optional<QString>& speaker() const { return speaker_; }
    const QList<TranscriptLine>& lines() const { return lines_; }

signals:
    void speakerChanged();

private:
    void step();

    struct Start {
        qint64 ms;
        int line;
        int word;
    };
    QPointer<RecordingPlayer> player_;
    QPointer<PlaybackFocus> focus_;
    QList<TranscriptLine> lines_;
    std::vector<Start> words_;   // by start, then transcript order
    std::vector<Start> offsets_; // lines by audio offset, then transcript order
    std::optional<QString> speaker_;
};

}  // namespace velmo
