#pragma once
// What the meeting page hands to the transcript views while its recording is playable:
// how to start playback at a millisecond, the page's focus, whether another meeting runs
// (the play affordances dim and ignore clicks) and the meeting's unheard spans.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

#include "audio/recording/AudioSpan.h"
#include "meetingpage/transcript/PlaybackFocus.h"

namespace velmo {

struct TranscriptPlayback {
    Q_GADGET
    Q_PROPERTY(velmo::PlaybackFocus* focus READ focusObject CONSTANT)
    Q_PROPERTY(bool dimmed MEMBER dimmed CONSTANT)
    // Each span as {start, end} in milliseconds.
    Q_PROPERTY(QVariantList unheard READ unheardList CONSTANT)

public:
    std::function<void(qint64)> playAction;
    QPointer<PlaybackFocus> focus;
    bool dimmed = false;
    QList<AudioSpan> unheard;

    // Starts this meeting's recording at `ms`; nothing without an action.
    Q_INVOKABLE void play(qint64 ms) const {
        if (playAction)
            playAction(ms);
    }
    PlaybackFocus* focusObject() const { return focus; }
    QVariantList unheardList() const;
};

}  // namespace velmo
