#pragma once
// Passes a sound device through and, once it has ended, adds a stretch of silence. A sound
// server that ran dry mid-play waits until it holds its start threshold again before it
// plays on; a recording's last few milliseconds, fewer than that threshold, would wait
// there for good. The silence behind them fills the threshold, so the end is heard.
#include <QAudioFormat>
#include <QIODevice>
#include <QPointer>

namespace velmo {

class SilenceTail final : public QIODevice {
    Q_OBJECT
public:
    explicit SilenceTail(QObject* parent = nullptr);

    // Reads from `source` (in `format`) from now on, with no silence handed yet and none
    // to hand until `setTailBytes`.
    void attach(QIODevice* source, const QAudioFormat& format);
    // How much silence follows the source's end, rounded down to whole frames.
    void setTailBytes(qint64 bytes);
    // Silence handed so far: it stands behind all of the source's sound.
    qint64 paddedBytes() const { return padded_; }

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QPointer<QIODevice> source_;
    QMetaObject::Connection forward_;
    int frameBytes_ = 1;
    char silence_ = 0;
    qint64 tail_ = 0;
    qint64 padded_ = 0;
};

}  // namespace velmo
