#pragma once
// A small writer of Core Audio Format files holding variable-size compressed packets with a
// fixed number of frames each (AAC): header, description, magic cookie, the data chunk
// written as packets arrive, and the packet table written at close.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

namespace velmo {

class CafWriter {
public:
    struct Format {
        double sampleRate = 16000;
        quint32 formatId = 0x61616320;  // 'aac '
        quint32 formatFlags = 2;        // MPEG-4 object type: AAC LC
        quint32 framesPerPacket = 1024;
        quint32 channels = 1;
    };

    CafWriter() = default;
    ~CafWriter();  // closes (with what was written) if still open
    CafWriter(const CafWriter&) = delete;
    CafWriter& operator=(const CafWriter&) = delete;

    // Creates (truncates) the file and writes everything before the audio. false on failure.
    bool open(const QString& path, const Format& format, const QByteArray& magicCookie);
    bool writePacket(const char* data, int size);
    // Writes the packet table and the data size; validFrames excludes priming and remainder.
    bool close(qint64 validFrames, qint32 primingFrames, qint32 remainderFrames);
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return error_.isEmpty() ? file_.errorString() : error_; }
    qint64 packets() const { return static_cast<qint64>(sizes_.size()); }

    // The MPEG-4 elementary-stream descriptor ("esds" payload) that CAF keeps as the magic
    // cookie of AAC, around the codec's AudioSpecificConfig.
    static QByteArray aacCookie(const QByteArray& audioSpecificConfig, quint32 avgBitRate, quint32 maxBitRate,
                                quint32 bufferSize);

private:
    QFile file_;
    qint64 dataChunkSizePos_ = 0;
    qint64 dataBytes_ = 0;
    std::vector<quint32> sizes_;
    QString error_;
};

}  // namespace velmo
