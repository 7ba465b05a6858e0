#pragma once
// Plays a sound file once through the default output: decoded with FFmpeg away from the
// main thread, then pulled by the sink. A new play stops the one before; nothing is
// reported and a file that cannot be read plays nothing.
#include <QBuffer>
#include <QObject>
#include <QString>
#include <memory>

#include "meetingpage/playback/PlaybackSink.h"

namespace velmo {

class ClipPlayer final : public QObject {
    Q_OBJECT
public:
    // The default output when no sink factory is given.
    explicit ClipPlayer(PlaybackSinkFactory makeSink = {}, QObject* parent = nullptr);
    ~ClipPlayer() override;

    void play(const QString& path);
    void stop();
    // The path of the clip being played, empty when none.
    const QString& playing() const { return playing_; }

signals:
    // The decoded clip went to the sink.
    void started(const QString& path);

private:
    void begin(const QString& path, const QByteArray& pcm);

    PlaybackSinkFactory makeSink_;
    std::unique_ptr<PlaybackSink> sink_;
    QBuffer buffer_;
    QByteArray pcm_;
    QString playing_;
    int generation_ = 0;
};

}  // namespace velmo
