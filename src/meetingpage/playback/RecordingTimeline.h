#pragma once
// The parts of a recording laid end to end: each file's valid frames (the encoder's
// priming and remainder already dropped by RecordingReader) follow the previous file's,
// which is the time line the word times were recorded on. A file that does not open or
// holds no frame takes no room. Built from headers; counting decodes only a file whose
// header tells no length.
#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

struct RecordingTimeline {
    struct Part {
        QString path;
        qint64 start = 0;   // first frame of the part on the joined time line
        qint64 frames = 0;
    };

    int sampleRate = 16000;
    QList<Part> parts;

    qint64 totalFrames() const { return parts.isEmpty() ? 0 : parts.last().start + parts.last().frames; }
    bool isEmpty() const { return totalFrames() == 0; }
    // The index of the part holding `frame`; -1 past the end.
    int partAt(qint64 frame) const;
    qint64 frameAtMs(qint64 ms) const;
    qint64 msAtFrame(qint64 frame) const;

    // Blocking file work: call it off the main thread.
    static RecordingTimeline load(const QStringList& files);
};

}  // namespace velmo
