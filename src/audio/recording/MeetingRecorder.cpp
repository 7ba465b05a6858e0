#include "audio/recording/MeetingRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "audio/recording/CafInfo.h"
#include "audio/recording/CafPackets.h"
#include "audio/recording/CafWriter.h"
#include "audio/recording/RecordingReader.h"
#include "audio/recording/RecordingWriter.h"
#include "audio/capture/SerialQueue.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"

namespace velmo {

namespace {

QString stemOf(const QString& path) { return QFileInfo(path).completeBaseName(); }
QString dirOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Names in the recording's folder that begin with `prefix` and end with `suffix` and are
// one of the recorder's own names of this recording, sorted by plain string comparison.
QStringList namesIn(const QString& path, const QString& prefix, const QString& suffix) {
    const QDir dir(dirOf(path));
    const QString stem = stemOf(path);
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (name.startsWith(prefix) && name.endsWith(suffix) && MeetingRecorder::stemOfFile(name) == stem)
            names.append(name);
    std::sort(names.begin(), names.end());
    QStringList out;
    for (const QString& name : names)
        out.append(dir.filePath(name));
    return out;
}

const QString kSetAsideSuffix = QStringLiteral(".caf.unreadable");

// How a part looks at join time.
enum class PartKind { usable, empty, unreadable };

PartKind classify(const QString& part) {
    // A part whose writer never closed it (a crash) first gets its table from the sidecar.
    if (QFileInfo::exists(CafWriter::sidecarPath(part)) && CafWriter::finishCutOff(part))
        Log::info(QStringLiteral("meeting audio part finished after a cut-off: ") + QFileInfo(part).fileName());
    if (RecordingReader::isPlayable(part))
        return PartKind::usable;
    // A part that opens but holds no frame, or never got past its header, loses nothing.
    const QFileInfo info(part);
    if (info.size() == 0)
        return PartKind::empty;
    if (const auto caf = CafInfo::read(part)) {
        if (caf->hasPacketTable && caf->validFrames == 0)
            return PartKind::empty;
        if (caf->dataSize == 0 || (caf->dataSize < 0 && info.size() <= caf->dataOffset))
            return PartKind::empty;
    }
    return PartKind::unreadable;
}

// Moves an unreadable part out of the recording's way, keeping its bytes for a later rescue.
// Its packet sidecar goes with it: a part cut off on a full disk is finished from it later.
void setAside(const QString& part) {
    // To a free name, never over a file already there (another part set aside, or the
    // user's), even one made meanwhile.
    QString target = part.chopped(4) + kSetAsideSuffix;
    bool moved = false;
    for (int n = 2; n < 1000; ++n) {
        moved = SetAside::renameNoReplace(AT_FDCWD, part, AT_FDCWD, target);
        if (moved || errno != EEXIST)
            break;
        target = part.chopped(4) + QStringLiteral("-%1").arg(n) + kSetAsideSuffix;
    }
    if (moved && QFile::exists(CafWriter::sidecarPath(part)) &&
        !SetAside::renameNoReplace(AT_FDCWD, CafWriter::sidecarPath(part), AT_FDCWD, CafWriter::sidecarPath(target)))
        Log::info(QStringLiteral("meeting audio part's sidecar not moved: %1 (%2)")
                      .arg(QFileInfo(CafWriter::sidecarPath(part)).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    Log::info(QStringLiteral("meeting audio part unreadable, set aside: %1%2")
                  .arg(QFileInfo(target).fileName(), moved ? QString() : QStringLiteral(" (rename failed, left as it was)")));
}

// The part name a set-aside file came from: "<stem>.part-0002.caf" of
// "<stem>.part-0002.caf.unreadable" (and of "…part-0002-2.caf.unreadable").
QString partNameOf(const QString& aside) {
    QString name = aside.chopped(kSetAsideSuffix.size());
    static const QRegularExpression again(QStringLiteral("-\\d+$"));
    const qsizetype part = name.lastIndexOf(QStringLiteral(".part-"));
    if (part >= 0 && name.mid(part + 6).contains(QLatin1Char('-')))
        name.remove(again);
    return name + QStringLiteral(".caf");
}

// The parts' packets laid end to end in `joining`, without decoding: possible when the
// parts are one encoding cut at packet boundaries, as the recorder writes them. Only the
// last pads its final frame, and each later part opens with a copy of the packet before it
// as its priming (so that it plays alone), which is left out here. false when the parts
// are not so, and nothing is left at `joining`; throws PlatformError when writing fails.
bool copyParts(const QStringList& usable, const QString& joining) {
    // A one-minute part holds about 180 kB; anything far larger is no part of ours.
    constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
    // First whether they join so, one part in memory at a time (a long meeting has many).
    std::optional<CafPackets> first;
    QByteArray lastPacket;  // of the part before
    qint64 valid = 0;
    qint32 remainder = 0;
    for (const QString& part : usable) {
        const std::optional<CafPackets> p = CafPackets::read(part, kMaxPartBytes);
        if (!p || p->sizes.empty())
            return false;
        if (!first) {
            first = p;
        } else {
            const bool sameFormat = p->format.sampleRate == first->format.sampleRate &&
                                    p->format.formatId == first->format.formatId &&
                                    p->format.formatFlags == first->format.formatFlags &&
                                    p->format.framesPerPacket == first->format.framesPerPacket &&
                                    p->format.channels == first->format.channels && p->cookie == first->cookie;
            const bool follows = remainder == 0 &&
                                 p->primingFrames == static_cast<qint32>(p->format.framesPerPacket) &&
                                 p->data.left(p->sizes.front()) == lastPacket;
            if (!sameFormat || !follows)
                return false;
        }
        lastPacket = p->data.right(p->sizes.back());
        valid += p->validFrames;
        remainder = p->remainderFrames;
    }
    CafWriter out;
    bool ok = out.open(joining, first->format, first->cookie, first->primingFrames);
    for (qsizetype i = 0; ok && i < usable.size(); ++i) {
        const std::optional<CafPackets> p = i == 0 ? first : CafPackets::read(usable[i], kMaxPartBytes);
        if (!p) {
            ok = false;
            break;
        }
        const char* at = p->data.constData();
        for (size_t n = 0; n < p->sizes.size(); ++n) {
            const quint32 size = p->sizes[n];
            // A later part's first packet is the copy of the packet before.
            if ((i == 0 || n > 0) && !(ok = out.writePacket(at, static_cast<int>(size))))
                break;
            at += size;
        }
    }
    ok = ok && out.close(valid, first->primingFrames, remainder);
    if (!ok) {
        const QString why = out.errorString();
        out.abandon();
        QFile::remove(CafWriter::sidecarPath(joining));
        throw PlatformError(2, QStringLiteral("%1: %2").arg(joining, why));
    }
    return true;
}

// The parts decoded and encoded once more into `joining`: for parts of separate encodings
// (a part begun anew after a write failure, or parts written before the recorder carried
// its encoding from part to part). Throws PlatformError.
void reencodeParts(const QStringList& usable, const QString& joining) {
    RecordingWriter out;
    out.open(joining, MeetingRecorder::sampleRate, MeetingRecorder::bitRate);
    for (const QString& part : usable) {
        RecordingReader in;
        in.open(part);
        for (;;) {
            const std::vector<float> block = in.read(MeetingRecorder::sampleRate);  // one second at a time
            if (block.empty())
                break;
            out.write(block);
        }
    }
    out.close();
}

}  // namespace

struct MeetingRecorder::State {
    std::unique_ptr<RecordingWriter> file;
    int part = 0;
    qint64 partWritten = 0;
    qint64 frames = 0;
    bool finished = false;
    bool failing = false;   // a write failed and no part has opened since
    qint64 dropped = 0;     // frames of sound dropped since then
    qint64 triedAt = 0;     // `dropped` when a new part was last tried
    int error = 0;          // what the last failure was
};

MeetingRecorder::MeetingRecorder(QString path, double partSeconds, Opening opening)
    : path_(std::move(path)),
      partFrames_(static_cast<qint64>(partSeconds * sampleRate)),
      state_(std::make_unique<State>()),
      queue_(std::make_unique<SerialQueue>(QString::fromLatin1(queueLabel))) {
    if (opening == Opening::now) {
        opening_ = true;
        queue_->sync([this] { openFirstPart(); });
    }
}

void MeetingRecorder::open() {
    if (opening_)
        return;
    opening_ = true;
    queue_->async([this] {
        // The meetings folder may not be there yet (a first meeting, whose record is still
        // on its way to the disk): it is made here, as that write would make it.
        try {
            json::makePrivateFolder(dirOf(path_));
        } catch (const PlatformError&) {
            // The part's opening meets the same refusal and says so.
        }
        openFirstPart();
        // A start that waited on the disk said so: sound is kept from here on.
        if (!trouble() && onTrouble)
            onTrouble(std::nullopt);
    });
}

void MeetingRecorder::openFirstPart() {
    try {
        openNextPart();
    } catch (const PlatformError& e) {
        // No part is left behind; the first one opens once the disk takes a write.
        state_->part = 0;
        failed(e.description, e.code, 0);
    }
    std::lock_guard guard(lock_);
    answered_ = true;
}

bool MeetingRecorder::answered() const {
    std::lock_guard guard(lock_);
    return answered_;
}

MeetingRecorder::~MeetingRecorder() {
    // Blocks still queued are written; the open part is closed so it stays readable, as a
    // dropped file would be. Nothing is joined and nothing marked finished.
    queue_->sync([this] {
        if (state_->file) {
            try {
                state_->file->close();
            } catch (const PlatformError& e) {
                Log::info(QStringLiteral("meeting audio write failed: ") + e.description);
            }
            state_->file.reset();
        }
    });
    queue_.reset();
}

QString MeetingRecorder::partPath(const QString& path, int part) {
    return QDir(dirOf(path)).filePath(stemOf(path) + QStringLiteral(".part-%1.caf").arg(part, 4, 10, QLatin1Char('0')));
}

QString MeetingRecorder::joiningPath(const QString& path) {
    return QDir(dirOf(path)).filePath(stemOf(path) + QStringLiteral(".joining.caf"));
}

void MeetingRecorder::openNextPart() {
    const QString path = partPath(path_, state_->part + 1);
    if (state_->file) {
        // The encoding goes on into the next part, so that the join copies packets rather
        // than encoding the sound a second time. Throws when either part fails; the part
        // that stays open (or stays to be let go) is the current one.
        state_->file->continueIn(path);
    } else {
        auto file = std::make_unique<RecordingWriter>();
        try {
            file->open(path, sampleRate, bitRate);
        } catch (const PlatformError&) {
            // A part that never opened holds nothing to keep.
            file->abandon();
            QFile::remove(path);
            QFile::remove(CafWriter::sidecarPath(path));
            throw;
        }
        state_->file = std::move(file);
    }
    state_->part += 1;
    state_->partWritten = 0;
}

void MeetingRecorder::append(std::span<const float> samples) {
    if (samples.empty())
        return;
    queue_->async([this, block = std::vector<float>(samples.begin(), samples.end())] { writeBlock(block); });
}

void MeetingRecorder::writeBlock(const std::vector<float>& samples) {
    State& s = *state_;
    if (s.finished)
        return;
    const auto n = static_cast<qint64>(samples.size());
    if (s.failing) {
        // A full disk is not asked again for every block: once a second of sound.
        if (s.dropped + n - s.triedAt < sampleRate || !resume()) {
            s.dropped += n;
            return;
        }
    }
    if (!s.file)
        return;
    try {
        s.file->write(samples);
    } catch (const PlatformError& e) {
        failed(e.description, e.code, n);
        return;
    }
    s.frames += n;
    s.partWritten += n;
    {
        std::lock_guard guard(lock_);
        written_ = static_cast<double>(s.frames) / sampleRate;
    }
    if (s.partWritten >= partFrames_) {
        try {
            openNextPart();
        } catch (const PlatformError& e) {
            failed(e.description, e.code, 0);
        }
    }
}

void MeetingRecorder::failed(const QString& description, int error, qint64 lost) {
    State& s = *state_;
    Log::info(QStringLiteral("meeting audio write failed: ") + description);
    if (s.file) {
        // Closing would write to the disk that just failed: the part stays as it stands,
        // and its sidecar lets the join (or the next launch) finish it. What the encoder
        // still held never reached it, and counts as dropped.
        const qint64 kept = s.file->framesOnDisk();
        const bool holdsAudio = s.file->audioOnDisk() > 0;
        const qint64 held = s.partWritten - kept;
        lost += held;
        s.frames -= held;
        {
            std::lock_guard guard(lock_);
            written_ = static_cast<double>(s.frames) / sampleRate;
        }
        s.file->abandon();
        s.file.reset();
        if (!holdsAudio) {
            // Not one frame reached it: there is nothing to keep.
            const QString part = partPath(path_, s.part);
            QFile::remove(part);
            QFile::remove(CafWriter::sidecarPath(part));
        }
    }
    s.failing = true;
    s.error = error;
    s.dropped = lost;
    s.triedAt = 0;
    {
        std::lock_guard guard(lock_);
        trouble_ = error;
    }
    if (onTrouble)
        onTrouble(error);
}

bool MeetingRecorder::resume() {
    State& s = *state_;
    s.triedAt = s.dropped;
    const QString next = partPath(path_, s.part + 1);
    auto file = std::make_unique<RecordingWriter>();
    try {
        file->open(next, sampleRate, bitRate);
        const std::vector<float> silence(sampleRate, 0.0f);
        for (qint64 left = s.dropped; left > 0; left -= sampleRate)
            file->write(std::span<const float>(silence).first(static_cast<size_t>(std::min<qint64>(left, sampleRate))));
    } catch (const PlatformError&) {
        // Still no room: nothing of the attempt is left to take for a part.
        file->abandon();
        QFile::remove(next);
        QFile::remove(CafWriter::sidecarPath(next));
        return false;
    }
    Log::info(QStringLiteral("meeting audio kept again after %1 s lost").arg(static_cast<double>(s.dropped) / sampleRate, 0, 'f', 1));
    const AudioSpan silence{s.frames * 1000 / sampleRate, (s.frames + s.dropped) * 1000 / sampleRate};
    s.part += 1;
    s.file = std::move(file);
    s.partWritten = s.dropped;
    s.frames += s.dropped;
    s.failing = false;
    s.dropped = 0;
    {
        std::lock_guard guard(lock_);
        written_ = static_cast<double>(s.frames) / sampleRate;
        trouble_.reset();
    }
    if (onTrouble)
        onTrouble(std::nullopt);
    if (onBridged && silence.end > silence.start)
        onBridged(silence, s.error);
    return true;
}

double MeetingRecorder::finish() {
    return end(true);
}

double MeetingRecorder::close() {
    return end(false);
}

// Closes the part being written (once) and, when asked, joins the parts into the recording.
double MeetingRecorder::end(bool joinParts) {
    queue_->sync([this, joinParts] {
        if (state_->finished)
            return;
        state_->finished = true;
        if (state_->file) {
            try {
                state_->file->close();
            } catch (const PlatformError& e) {
                Log::info(QStringLiteral("meeting audio write failed: ") + e.description);
            }
            state_->file.reset();
        }
        if (joinParts)
            join();
    });
    return written();
}

double MeetingRecorder::written() const {
    std::lock_guard guard(lock_);
    return written_;
}

std::optional<int> MeetingRecorder::trouble() const {
    std::lock_guard guard(lock_);
    return trouble_;
}

void MeetingRecorder::join() { joinFiles(path_); }

void MeetingRecorder::joinFiles(const QString& path) {
    const QStringList all = parts(path);
    QStringList usable;
    QStringList stale;
    for (const QString& part : all) {
        switch (classify(part)) {
        case PartKind::usable:
            usable.append(part);
            break;
        case PartKind::empty:
            stale.append(part);
            break;
        case PartKind::unreadable:
            // Never delete audio we merely failed to read: keep it beside the recording.
            setAside(part);
            break;
        }
    }
    if (!waitingParts(path).isEmpty()) {
        // A part still to be finished from its sidecar (a full disk cut it off) has its
        // place between the others: they stay parts until it is back.
        Log::info(QStringLiteral("meeting audio join put off: a part waits to be finished"));
        for (const QString& part : stale)
            QFile::remove(part);
        return;
    }
    const QString joining = joiningPath(path);
    if (!usable.isEmpty()) {
        QFile::remove(path);
        try {
            if (usable.size() == 1) {
                QFile moving(usable.first());
                if (!moving.rename(path))
                    throw PlatformError(2, QStringLiteral("%1: %2").arg(usable.first(), moving.errorString()));
            } else {
                QFile::remove(joining);
                if (!copyParts(usable, joining))
                    reencodeParts(usable, joining);
                QFile moving(joining);
                if (!moving.rename(path))
                    throw PlatformError(2, QStringLiteral("%1: %2").arg(joining, moving.errorString()));
                for (const QString& part : usable)
                    QFile::remove(part);
            }
        } catch (const PlatformError& e) {
            Log::info(QStringLiteral("meeting audio join failed: ") + e.description);
            QFile::remove(joining);
        }
    }
    for (const QString& part : stale)
        QFile::remove(part);
}

QStringList MeetingRecorder::parts(const QString& path) {
    return namesIn(path, stemOf(path) + QStringLiteral(".part-"), QStringLiteral(".caf"));
}

QStringList MeetingRecorder::setAsideFiles(const QString& path) {
    return namesIn(path, stemOf(path) + QStringLiteral(".part-"), kSetAsideSuffix);
}

QStringList MeetingRecorder::waitingParts(const QString& path) {
    QStringList waiting;
    for (const QString& aside : setAsideFiles(path))
        if (QFile::exists(CafWriter::sidecarPath(aside)))
            waiting.append(aside);
    return waiting;
}

QStringList MeetingRecorder::allFiles(const QString& path) {
    QStringList files = parts(path);
    files.append(path);
    files.append(joiningPath(path));
    files.append(setAsideFiles(path));
    // The packet-size sidecars of files whose writer did not close them, set aside or not.
    files.append(namesIn(path, stemOf(path) + QLatin1Char('.'), QStringLiteral(".caf.packets")));
    files.append(namesIn(path, stemOf(path) + QLatin1Char('.'), kSetAsideSuffix + QStringLiteral(".packets")));
    return files;
}

std::optional<QString> MeetingRecorder::stemOfFile(const QString& name) {
    static const QRegularExpression form(QStringLiteral(
        "\\A(.+?)\\.(?:caf|joining\\.caf|part-[0-9]{4,}\\.caf|part-[0-9]{4,}(?:-[0-9]+)?\\.caf\\.unreadable)(?:\\.packets)?\\z"));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QStringList MeetingRecorder::finishSetAside(const QString& path) {
    QStringList back;
    for (const QString& aside : waitingParts(path)) {
        if (!CafWriter::finishCutOff(aside) || !RecordingReader::isPlayable(aside))
            continue;
        const QString part = QFileInfo(aside).dir().filePath(partNameOf(QFileInfo(aside).fileName()));
        if (QFile::exists(part) || !QFile::rename(aside, part))
            continue;
        Log::info(QStringLiteral("meeting audio part finished after all: ") + QFileInfo(part).fileName());
        back.append(part);
    }
    if (!back.isEmpty() && waitingParts(path).isEmpty() && !QFileInfo::exists(path))
        joinFiles(path);
    return back;
}

bool MeetingRecorder::isBeingWritten(const QString& path) {
    return !namesIn(path, stemOf(path) + QStringLiteral(".part-"), QStringLiteral(".caf.packets")).isEmpty();
}

QStringList MeetingRecorder::settleParts(const QString& path) {
    QStringList kept;
    for (const QString& part : parts(path)) {
        if (classify(part) != PartKind::unreadable)
            continue;
        setAside(part);
        kept.append(part);
    }
    return kept;
}

QStringList MeetingRecorder::playableFiles(const QString& path) {
    if (QFileInfo::exists(path) && RecordingReader::isPlayable(path))
        return {path};
    QStringList playable;
    for (const QString& part : parts(path))
        if (RecordingReader::isPlayable(part))
            playable.append(part);
    return playable;
}

AudioSpan MeetingRecording::span(const QByteArray& wav, qint64 atMs) {
    const qint64 audioBytes = std::max<qint64>(0, wav.size() - 44);
    return AudioSpan{atMs, atMs + audioBytes / 32};
}

}  // namespace velmo
