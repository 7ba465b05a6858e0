#pragma once
// A small writer of Core Audio Format files holding variable-size compressed packets with a
// fixed number of frames each (AAC): header, description, magic cookie, the data chunk
// written as packets arrive, and the packet table written at close.
//
// Until close, the packet sizes also go to a small sidecar file ("<file>.packets") that is
// flushed together with the audio, so a file cut off by a crash can be finished later
// (finishCutOff) instead of being lost for want of its table.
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
    // primingFrames: the encoder delay, kept in the sidecar for a later finishCutOff.
    bool open(const QString& path, const Format& format, const QByteArray& magicCookie, qint32 primingFrames = 0);
    bool writePacket(const char* data, int size);
    // Hands what was written so far to the operating system (audio first, then the sidecar
    // naming it), so that it survives the end of this process.
    bool flush();
    // Lets go of a file that was not closed whole (its disk failed): the file and the
    // sidecar are cut back to what the last successful flush handed over, so finishCutOff
    // later finds exactly the packets counted then.
    void abandon();
    // Writes the packet table and the data size; validFrames excludes priming and remainder.
    bool close(qint64 validFrames, qint32 primingFrames, qint32 remainderFrames);
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return error_.isEmpty() ? file_.errorString() : error_; }
    // The system's error number of the last failure (ENOSPC on a full disk); 0 when unknown.
    int errorCode() const { return errorCode_; }
    qint64 packets() const { return static_cast<qint64>(sizes_.size()); }

    // The MPEG-4 elementary-stream descriptor ("esds" payload) that CAF keeps as the magic
    // cookie of AAC, around the codec's AudioSpecificConfig.
    static QString sidecarPath(const QString& path);

    // Finishes a file whose writer never closed it: the packets its sidecar names and the
    // file holds in full get a packet table, any torn tail is cut, and the sidecar goes.
    // A file with a table only loses its stale sidecar. false when nothing could be done
    // (no sidecar, not a CAF file, or the file could not be written).
    static bool finishCutOff(const QString& path);

    // Whether the file at `path` is one a CafWriter made: a recording holding Velmo's mark
    // that names this very file (a copy of it, even one with its name and mode, names
    // another), or a packet sidecar, which only this writer makes. A link is none.
    // Recordings written before the mark, or on a disk that keeps no birth time, are none
    // either: they are never taken for Velmo's own.
    static bool isOwn(const QString& path);

    static QByteArray aacCookie(const QByteArray& audioSpecificConfig, quint32 avgBitRate, quint32 maxBitRate,
                                quint32 bufferSize);

private:
    // Notes why `device` failed and returns false. A write the disk cut short leaves Qt
    // saying "Unknown error": the error number the failing call left (reset before it) says
    // what happened.
    bool failed(const QFileDevice& device, int error, bool named);

    QFile file_;
    QFile sidecar_;
    // Their names: a file opened from a descriptor keeps none of its own.
    QString path_;
    QString sidecarName_;
    qint64 dataChunkSizePos_ = 0;
    qint64 dataBytes_ = 0;
    std::vector<quint32> sizes_;
    qint64 flushedBytes_ = 0;
    qint64 flushedPackets_ = 0;
    bool closed_ = false;  // closed whole, with its table
    QString error_;
    int errorCode_ = 0;
};

}  // namespace velmo
