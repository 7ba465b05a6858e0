#include "archive/store/MeetingStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include <memory>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/records/MeetingJournal.h"
#include "audio/recording/CafWriter.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/BoundedFile.h"
#include "platform/DiskSync.h"
#include "platform/FileModes.h"
#include "platform/Json.h"
#include "platform/UnfinishedWrites.h"
#include "platform/Log.h"
#include "platform/OwnFolder.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"

namespace velmo {

namespace {

constexpr auto listing = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void requireValidId(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        throw PlatformError(22, QStringLiteral("not a meeting identifier: %1").arg(id));
}

// Deletes every file in order; a file that is already gone is no failure; the first other
// failure is thrown once all the rest were tried.
void deleteFiles(const QStringList& paths) {
    std::optional<PlatformError> first;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.remove())
            continue;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        if (!first)
            first = PlatformError(static_cast<int>(file.error()),
                                  QStringLiteral("could not delete %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    }
    if (first)
        throw *first;
}

// One file of the folder as read at launch: its bytes, or why it cannot be a meeting.
struct ReadFile {
    QByteArray bytes;  // views the reading thread's buffer: valid until its next read
    QString problem;  // empty when read
    QDateTime modified;
};

// The largest meeting file read. A whole day of talk with every word's timing stays far
// below it; what is larger is no meeting Velmo wrote, and a sparse file may claim any size.
constexpr qint64 kMaxMeetingFileBytes = 256LL * 1024 * 1024;

// Reads a file only when it is a regular file of a meeting's size: a FIFO or device named
// "*.json" would otherwise block the launch for ever, and a huge one exhaust its memory.
// A link is not followed: the meetings folder holds only files Velmo wrote, and a link
// would bring what it points at (another meeting's file, anything outside) into a record.
// The test's watch of the reads, while one lives.
std::mutex readWatchLock;
std::shared_ptr<std::function<void(const QString&)>> readWatch[2];  // by ReadWatch::Of

void tellRead(MeetingStore::ReadWatch::Of of, const QString& name) {
    std::shared_ptr<std::function<void(const QString&)>> watch;
    {
        const std::lock_guard<std::mutex> held(readWatchLock);
        watch = readWatch[int(of)];
    }
    if (watch)
        (*watch)(name);
}

ReadFile readRegular(int base, const QString& path) {
    tellRead(MeetingStore::ReadWatch::Of::files, QFileInfo(path).fileName());
    ReadFile out;
    // Read into this thread's buffer, which the next read reuses: loading reads every file
    // of the archive on a few threads, and mapping each file costs more than copying it.
    thread_local QByteArray buffer;
    try {
        if (!BoundedFile::readIntoAt(base, path, kMaxMeetingFileBytes, buffer, &out.modified, BoundedFile::Links::refuse)) {
            out.problem = QString::fromLocal8Bit(std::strerror(ENOENT));
            return out;
        }
    } catch (const PlatformError& e) {
        out.problem = BoundedFile::reason(e);
        return out;
    }
    out.bytes = QByteArray::fromRawData(buffer.constData(), buffer.size());
    return out;
}

// A meeting from a file's bytes; a UTF-8 byte-order mark some editors put first is no
// part of the document.
SavedMeeting decodeMeeting(const QByteArray& bytes, SavedMeeting::Words words = SavedMeeting::Words::read) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return SavedMeeting::decode(QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3), words);
    return SavedMeeting::decode(bytes, words);
}

// Takes the disk space of a journal's next kJournalReserve bytes before they are written,
// leaving the file's length that of its entries: readers and the fold see only those, and
// a disk that fills meanwhile (other programs, the recording) leaves the journal room to
// go on. A disk short of that much room gives what it has, down to a few entries' worth;
// a file system that reserves nothing (no fallocate) writes as it always did.
void reserveAhead(int fd, const struct stat& info, qint64 adding) {
    const qint64 end = qint64(info.st_size) + adding;
    if (qint64(info.st_blocks) * 512 >= end + MeetingStore::kJournalReserve / 2)
        return;
    for (qint64 room = MeetingStore::kJournalReserve; room >= 64 * 1024; room /= 2) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, info.st_size, adding + room) == 0)
            return;
        if (errno != ENOSPC && errno != EDQUOT && errno != EINTR)
            return;
    }
}

// A meeting from a file read under `name`, as loading accepts it.
std::optional<SavedMeeting> meetingFrom(const ReadFile& file, const QString& name, QString* why, SavedMeeting::Words words) {
    if (!file.problem.isEmpty()) {
        *why = file.problem;
        return std::nullopt;
    }
    SavedMeeting m;
    try {
        m = decodeMeeting(file.bytes, words);
    } catch (const json::JsonError& e) {
        *why = e.message();
        return std::nullopt;
    }
    // The identifier names the meeting's other files: only the known form may.
    if (!SavedMeeting::isValidId(m.id)) {
        *why = QStringLiteral("not a meeting identifier: %1").arg(m.id);
        return std::nullopt;
    }
    // The file name is the meeting's address: a copy under another name ("… copy.json")
    // would be listed twice and written over the original. Names being unique, so are
    // the identifiers loaded.
    if (m.id + QStringLiteral(".json") != name) {
        *why = QStringLiteral("it holds meeting %1, which belongs in %1.json").arg(m.id);
        return std::nullopt;
    }
    if (m.version > MeetingStore::kKnownVersion)
        Log::info(QStringLiteral("meeting file read-only: %1 (version %2 is newer than this app's)").arg(name).arg(m.version));
    return m;
}

}  // namespace

MeetingStore::MeetingStore(QString directory) : directory_(QDir::cleanPath(std::move(directory))) {}

MeetingStore::MeetingStore(std::shared_ptr<const OwnFolder> folder)
    : directory_(folder->path()), folder_(std::move(folder)) {}

int MeetingStore::base() const { return folder_ ? folder_->descriptor() : AT_FDCWD; }

QString MeetingStore::at(const QString& name) const { return folder_ ? name : directory_ + QLatin1Char('/') + name; }

QByteArray MeetingStore::native(const QString& name) const { return QFile::encodeName(at(name)); }

QStringList MeetingStore::names() const {
    tellRead(ReadWatch::Of::listings, directory_);
    if (folder_)
        return folder_->names();
    return QDir(directory_).entryList(listing, QDir::NoSort);
}

bool MeetingStore::has(const QString& name) const {
    struct stat info {};
    return ::fstatat(base(), native(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QDateTime MeetingStore::modified(const QString& name) const {
    struct stat info {};
    if (::fstatat(base(), native(name).constData(), &info, 0) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

MeetingStore MeetingStore::standard() { return MeetingStore(Paths::meetingsDir()); }

QString MeetingStore::jsonPath(const QString& id) const { return directory_ + QLatin1Char('/') + id + QStringLiteral(".json"); }

QString MeetingStore::unsavedMarkPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".unsaved");
}

QString MeetingStore::keptForNowMarkPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".kept-for-now");
}

QString MeetingStore::linesForNowMarkPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".lines-for-now");
}

QString MeetingStore::journalPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".journal");
}

QString MeetingStore::setAsideJournalPath(const QString& id) const { return journalPath(id) + QStringLiteral(".set-aside"); }

void MeetingStore::appendJournal(const QString& id, const QByteArray& entries, bool mayStart) const {
    requireValidId(id);
    const QString path = journalPath(id);
    const QByteArray name = native(id + QStringLiteral(".journal"));
    // Never blocking on a FIFO, never through a link, only into a regular file the
    // recovery will read: anything else under the name fails the append, and the caller
    // writes the record whole instead.
    const int fd = ::openat(base(), name.constData(), O_WRONLY | O_APPEND | (mayStart ? O_CREAT : 0) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw PlatformError(error, QStringLiteral("could not open %1: %2")
                                       .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxMeetingFileBytes) {
        ::close(fd);
        throw PlatformError(EINVAL, QStringLiteral("could not write %1: not a regular file of a readable size")
                                        .arg(QFileInfo(path).fileName()));
    }
    const off_t before = info.st_size;
    if (before == 0 && !mayStart) {
        ::close(fd);
        throw PlatformError(ENOENT, QStringLiteral("could not write %1: it was emptied").arg(QFileInfo(path).fileName()));
    }
    // A journal says whose it is: line keys start again in every meeting.
    const QByteArray bytes = before == 0 ? MeetingJournal::header(id) + entries : entries;
    reserveAhead(fd, info, bytes.size());
    int error = json::writeAll(fd, bytes);
    // Written is not yet kept: until the disk has the bytes, a power cut or a disk the
    // system turns read-only after an error loses them while the meeting counts them kept.
    if (error == 0)
        error = DiskSync::data(fd);
    // A journal begun here is found again only once its folder has its name. A folder that
    // cannot be opened or synced at all (no read permission, a file system that syncs no
    // folders) changes nothing; a disk that lost the write does.
    if (error == 0 && before == 0) {
        const int folder = folder_ ? ::dup(folder_->descriptor())
                                   : ::open(QFile::encodeName(directory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            if (DiskSync::folder(folder) == EIO)
                error = EIO;
            ::close(folder);
        }
    }
    if (error != 0) {
        // Part of an entry would join the next one into a line nobody can read.
        if (before > 0 && ::ftruncate(fd, before) != 0)
            Log::info(QStringLiteral("meeting journal not cut back: %1").arg(QFileInfo(path).fileName()));
        ::close(fd);
        if (before == 0)
            ::unlinkat(base(), name.constData(), 0);
        throw PlatformError(error, QStringLiteral("could not write %1: %2")
                                       .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
}

bool MeetingStore::removeJournal(const QString& id) const {
    if (::unlinkat(base(), native(id + QStringLiteral(".journal")).constData(), 0) == 0 || errno == ENOENT)
        return true;
    Log::info(QStringLiteral("meeting journal not removed: %1.journal (%2)").arg(id, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

QString MeetingStore::recordingPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".caf");
}

void MeetingStore::write(const SavedMeeting& meeting) const {
    requireValidId(meeting.id);
    // A record of a newer format may hold members this version does not know; writing it
    // back would drop them.
    if (meeting.version > kKnownVersion)
        throw PlatformError(EROFS, QStringLiteral("%1.json is from a newer version (%2) and is kept read-only")
                                       .arg(meeting.id)
                                       .arg(meeting.version));
    const QByteArray bytes = meeting.encode();
    // As it is read: a link in the record's place is replaced, never written through, so
    // what it points at (outside the meetings folder) is left as it was.
    if (folder_)
        json::writeFileAtomicAt(folder_->descriptor(), meeting.id + QStringLiteral(".json"), bytes);
    else
        json::writeFileAtomic(jsonPath(meeting.id), bytes, BoundedFile::Links::refuse);
}

MeetingStore::ReadWatch::ReadWatch(std::function<void(const QString& name)> told, Of of) : of_(of) {
    const std::lock_guard<std::mutex> held(readWatchLock);
    readWatch[int(of_)] = std::make_shared<std::function<void(const QString&)>>(std::move(told));
}

MeetingStore::ReadWatch::~ReadWatch() {
    const std::lock_guard<std::mutex> held(readWatchLock);
    readWatch[int(of_)].reset();
}

std::optional<SavedMeeting> MeetingStore::readMeeting(const QString& path, QString* why, SavedMeeting::Words words) {
    return meetingFrom(readRegular(AT_FDCWD, path), QFileInfo(path).fileName(), why, words);
}

std::optional<SavedMeeting> MeetingStore::readMeetingNamed(const QString& name, QString* why, SavedMeeting::Words words) const {
    return meetingFrom(readRegular(base(), at(name)), name, why, words);
}


QList<SavedMeeting> MeetingStore::loadAll(SavedMeeting::Words words, std::stop_token stop) const {
    if (!folder_ && !QDir(directory_).exists())
        return {};
    QStringList names;
    for (const QString& name : this->names())
        if (extension(name) == QLatin1String("json"))
            names.append(name);
    // Decoding, not the disk, is what a large archive costs: a few threads share the
    // files, each result kept in its file's slot so the outcome does not depend on timing.
    struct Slot {
        std::optional<SavedMeeting> meeting;
        QString why;
    };
    std::vector<Slot> results(static_cast<size_t>(names.size()));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < names.size() && !stop.stop_requested(); i = next++)
            results[size_t(i)].meeting = readMeetingNamed(names.at(i), &results[size_t(i)].why, words);
    };
    const int helpers = std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers && t + 1 < names.size(); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    QList<SavedMeeting> meetings;
    meetings.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        Slot& slot = results[size_t(i)];
        if (slot.meeting)
            meetings.append(std::move(*slot.meeting));
        else if (!stop.stop_requested())
            Log::info(QStringLiteral("meeting file skipped: ") + names.at(i) + QStringLiteral(" (") + slot.why + QLatin1Char(')'));
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const SavedMeeting& a, const SavedMeeting& b) { return a.start > b.start; });
    return meetings;
}

std::optional<MeetingStore::Held> MeetingStore::heldIn(const QByteArray& bytes, bool whole) {
    const QByteArray document = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    try {
        const QJsonObject object = json::parseObject(document);
        Held held;
        held.id = whole ? SavedMeeting::decode(document).id : json::requireString(object, QStringLiteral("id"));
        held.revision = json::optInt(object, QStringLiteral("revision")).value_or(0);
        if (held.revision < 0)
            return std::nullopt;
        return held;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

QList<MeetingStore::Cut> MeetingStore::cuts() const {
    QList<Cut> out;
    for (const QString& name : names()) {
        const std::optional<QString> of = json::temporaryOf(name);
        if (!of || extension(*of) != QLatin1String("json") || !SavedMeeting::isValidId(of->chopped(5)))
            continue;
        // Only a file the writer made: a user's copy, another account's file or a link of
        // that name stays as it is.
        if (!UnfinishedWrites::isOwn(base(), at(name)))
            continue;
        // A save of another running instance may be under way: its writer holds the file
        // until it is renamed. One no writer holds was cut off, however new it is.
        if (UnfinishedWrites::isBeingWrittenAt(base(), at(name)))
            continue;
        const ReadFile bytes = readRegular(base(), at(name));
        if (!bytes.problem.isEmpty())
            continue;
        Cut cut;
        cut.name = name;
        cut.id = of->chopped(5);
        if (const std::optional<Held> held = heldIn(bytes.bytes, true); held && held->id == cut.id)
            cut.revision = held->revision;
        out.append(std::move(cut));
    }
    return out;
}

bool MeetingStore::hasRecord(const QString& id) const { return has(id + QStringLiteral(".json")); }

std::optional<qint64> MeetingStore::recordRevision(const QString& id) const {
    const ReadFile current = readRegular(base(), at(id + QStringLiteral(".json")));
    if (!current.problem.isEmpty())
        return std::nullopt;
    const std::optional<Held> held = heldIn(current.bytes, false);
    if (!held || held->id != id)
        return std::nullopt;
    return held->revision;
}

bool MeetingStore::takeCut(const Cut& cut, bool journalToo) const {
    // The journal holds changes over the copy the cut one replaces, all of which the cut
    // copy holds: folded over it, an old line's text would come back. It goes first, so
    // that an end in between leaves the cut copy to be weighed again.
    if (journalToo && !removeJournal(cut.id))
        return false;
    if (::renameat(base(), native(cut.name).constData(), base(), native(cut.id + QStringLiteral(".json")).constData()) != 0) {
        Log::info(QStringLiteral("unfinished save not taken: %1 (%2)").arg(cut.name, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    Log::info(QStringLiteral("meeting file restored from an unfinished save: %1").arg(cut.name));
    return true;
}

bool MeetingStore::removeCut(const Cut& cut) const {
    if (::unlinkat(base(), native(cut.name).constData(), 0) != 0)
        return false;
    Log::info(QStringLiteral("unfinished save removed: %1").arg(cut.name));
    return true;
}

QStringList MeetingStore::journalNames() const { return journalNamesIn(names()); }

QStringList MeetingStore::journalNamesIn(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".journal")) && SavedMeeting::isValidId(name.chopped(8)))
            out.append(name);
    std::sort(out.begin(), out.end());
    return out;
}

QStringList MeetingStore::foldJournals(const QSet<QString>& running) const {
    QStringList changed;
    for (const QString& name : journalNames()) {
        if (running.contains(name.chopped(8)))
            continue;
        if (const std::optional<Fold> fold = readJournal(name); fold && finishFold(*fold))
            changed.append(fold->id);
    }
    return changed;
}

std::optional<MeetingStore::Fold> MeetingStore::readJournal(const QString& name, std::stop_token stop,
                                                             const SavedMeeting* over) const {
    const QString id = name.chopped(8);
    if (!SavedMeeting::isValidId(id) || name != id + QStringLiteral(".journal") || (over && over->id != id))
        return std::nullopt;
    // A journal is only ever written beside its record: without one, the meeting was
    // deleted (by a version that did not know journals) and its journal goes too. A record
    // held in memory may not have reached its file yet.
    if (!over && !has(id + QStringLiteral(".json"))) {
        if (removeJournal(id))
            Log::info(QStringLiteral("meeting journal of a deleted meeting removed: ") + name);
        return std::nullopt;
    }
    Fold out;
    out.id = id;
    QString why;
    const std::optional<SavedMeeting> record = over ? std::optional<SavedMeeting>(*over)
                                                    : readMeetingNamed(id + QStringLiteral(".json"), &why);
    if (!record) {
        Log::info(QStringLiteral("meeting journal not folded: %1 (%2)").arg(name, why));
        return std::nullopt;
    }
    // A meeting closed in good order was written whole at its end, journal and all.
    if (record->end) {
        // Only a record on the disk: one in memory has yet to be written.
        if (!over)
            removeJournal(id);
        return std::nullopt;
    }
    out.recordModified = modified(id + QStringLiteral(".json"));
    const ReadFile journal = readRegular(base(), at(name));
    if (!journal.problem.isEmpty()) {
        Log::info(QStringLiteral("meeting journal not folded: %1 (%2)").arg(name, journal.problem));
        return std::nullopt;
    }
    out.journalModified = journal.modified;
    // Line keys start again in every meeting: another meeting's journal under this name
    // would rewrite this one's lines with its own.
    if (!MeetingJournal::isOf(*record, journal.bytes)) {
        const std::optional<QString> named = MeetingJournal::owner(journal.bytes);
        setAsideJournal(id, named && SavedMeeting::isValidId(*named) ? QStringLiteral("it is the journal of meeting %1").arg(*named)
                            : named ? QStringLiteral("it names another meeting")
                                    : QStringLiteral("it names no meeting and its entries are not this meeting's"));
        return std::nullopt;
    }
    out.record = *record;
    out.folding = MeetingJournal::fold(out.record, journal.bytes, stop);
    if (out.folding.stopped)
        return std::nullopt;
    out.changed = out.record != *record;
    return out;
}

bool MeetingStore::finishFold(const Fold& fold) const {
    try {
        writeFold(fold);
    } catch (const std::exception& e) {
        const auto* p = dynamic_cast<const PlatformError*>(&e);
        Log::info(QStringLiteral("meeting journal not folded: %1.journal (%2)")
                      .arg(fold.id, p ? p->description : QString::fromLocal8Bit(e.what())));
        return false;
    }
    return fold.changed;
}

void MeetingStore::writeFold(const Fold& fold) const {
    const QString name = fold.id + QStringLiteral(".journal");
    if (fold.changed) {
        write(fold.record);
        // The record changed last when its journal did: the recovery's quiet time
        // counts from then, not from this fold.
        const QDateTime last = std::max(fold.recordModified, fold.journalModified);
        if (last.isValid()) {
            const qint64 ms = last.toMSecsSinceEpoch();
            const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
            ::utimensat(base(), native(fold.id + QStringLiteral(".json")).constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    const MeetingJournal::Folding& f = fold.folding;
    // No running meeting writes such an entry: what else the journal holds is folded, and
    // the journal kept for a look rather than removed.
    if (f.tooLong > 0)
        setAsideJournal(fold.id, QStringLiteral("%1 entries too long to be a meeting's left out").arg(f.tooLong));
    else
        removeJournal(fold.id);
    Log::info(QStringLiteral("meeting journal folded: %1 (%2 entries%3)")
                  .arg(name)
                  .arg(f.applied)
                  .arg(f.skipped > 0 ? QStringLiteral(", %1 unreadable left out").arg(f.skipped) : QString()));
}

void MeetingStore::setAsideJournal(const QString& id, const QString& why) const {
    const QString name = id + QStringLiteral(".journal");
    if (has(name + QStringLiteral(".set-aside"))) {
        Log::info(QStringLiteral("meeting journal not folded: %1 (%2; %1.set-aside is taken)").arg(name, why));
        return;
    }
    // Never over a file made there meanwhile.
    if (!SetAside::renameNoReplace(base(), at(name), base(), at(name + QStringLiteral(".set-aside")))) {
        Log::info(QStringLiteral("meeting journal not folded: %1 (%2; not set aside: %3)")
                      .arg(name, why, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    Log::info(QStringLiteral("meeting journal set aside: %1 (%2)").arg(name, why));
}

QStringList MeetingStore::temporaryFiles(const QString& id) const {
    QStringList out;
    const QDir dir(directory_);
    const QString file = id + QStringLiteral(".json");
    for (const QString& name : dir.entryList({QLatin1Char('.') + file + QStringLiteral(".*")}, listing, QDir::NoSort))
        if (json::temporaryOf(name) == file && UnfinishedWrites::isOwn(AT_FDCWD, dir.filePath(name)))
            out.append(dir.filePath(name));
    return out;
}

QStringList MeetingStore::recordingFiles(const QString& id) const {
    return MeetingRecorder::allFiles(recordingPath(id));
}

QStringList MeetingStore::playableFiles(const QString& id) const {
    return MeetingRecorder::playableFiles(recordingPath(id));
}

QStringList MeetingStore::meetingFiles(const QString& id) const {
    QStringList files{jsonPath(id), unsavedMarkPath(id), keptForNowMarkPath(id), linesForNowMarkPath(id), journalPath(id), setAsideJournalPath(id)};
    files += temporaryFiles(id);
    files += recordingFiles(id);
    return files;
}

void MeetingStore::deleteMeeting(const QString& id) const {
    requireValidId(id);
    deleteFiles(meetingFiles(id));
}

void MeetingStore::deleteAudio(const QString& id) const {
    requireValidId(id);
    deleteFiles(recordingFiles(id));
}

QStringList MeetingStore::unclaimedRecordings(const QStringList& names) const {
    // The meetings a file of the folder still speaks for: a record (or its unfinished save),
    // a journal, a mark. Their recordings are theirs, whatever state they are in.
    QSet<QString> claimed;
    for (const QString& name : names) {
        const QString of = json::temporaryOf(name).value_or(name);
        for (const char* suffix : {".json", ".journal", ".journal.set-aside", ".unsaved", ".kept-for-now", ".lines-for-now"})
            if (of.endsWith(QLatin1String(suffix)))
                claimed.insert(of.chopped(qsizetype(std::strlen(suffix))));
    }
    // Only a recording Velmo can tell it made: one of the recorder's names for a meeting
    // identifier, on a file as the recorder makes it, holding the recorder's mark that
    // names this very file (CafWriter::isOwn). A user's "interview.caf", a copy
    // "<id> copy.caf", a link, a hard link, a file of the user's under the recorder's name
    // and mode, and a recording put back from a backup ("cp -p") are none.
    QStringList out;
    for (const QString& name : names) {
        const std::optional<QString> stem = MeetingRecorder::stemOfFile(name);
        if (stem && SavedMeeting::isValidId(*stem) && !claimed.contains(*stem) && FileModes::isOwnFile(base(), at(name)) &&
            CafWriter::isOwn(directory_ + QLatin1Char('/') + name))
            out.append(name);
    }
    return out;
}

void MeetingStore::deleteAll(const QStringList& counted) const {
    QDir dir(directory_);
    if (!dir.exists())
        return;
    if (!QFileInfo(directory_).isReadable())
        throw PlatformError(13, QStringLiteral("could not list %1").arg(Paths::display(directory_)));
    // The meetings counted, and the records of the folder that a list still being read
    // would count (a record of Velmo's that names itself): each with its own files, and the
    // recordings of Velmo's own that no meeting claims. Whatever else the folder holds (a
    // user's "budget.json", "ideas.journal", "interview.caf") is no meeting's and stays.
    const QStringList names = dir.entryList(listing, QDir::NoSort);
    QStringList ids;
    for (const QString& id : counted)
        if (SavedMeeting::isValidId(id) && !ids.contains(id))
            ids.append(id);
    for (const QString& name : names) {
        const QString id = name.chopped(5);
        if (extension(name) != QLatin1String("json") || !SavedMeeting::isValidId(id) || ids.contains(id))
            continue;
        const ReadFile record = readRegular(AT_FDCWD, dir.filePath(name));
        if (!record.problem.isEmpty())
            continue;
        if (const std::optional<Held> held = heldIn(record.bytes, false); held && held->id == id)
            ids.append(id);
    }
    QStringList files;
    for (const QString& id : std::as_const(ids))
        files += meetingFiles(id);
    for (const QString& name : unclaimedRecordings(names))
        files.append(dir.filePath(name));
    deleteFiles(files);
}

void MeetingStore::deleteOrphanAudio(double quietForSeconds, const QDateTime& now) const {
    QDir dir(directory_);
    if (!dir.exists() || !QFileInfo(directory_).isReadable())
        return;
    std::optional<PlatformError> first;
    for (const QString& name : unclaimedRecordings(dir.entryList(listing, QDir::NoSort))) {
        const QString path = dir.filePath(name);
        if (recentlyChanged(path, quietForSeconds, now))
            continue;
        try {
            deleteFiles({path});
            Log::info(QStringLiteral("recording of no meeting removed: ") + name);
        } catch (const PlatformError& e) {
            if (!first)
                first = e;
        }
    }
    if (first)
        throw *first;
}

bool MeetingStore::isTaken(const QString& id) const {
    for (const QString& f : recordingFiles(id))
        if (QFileInfo::exists(f))
            return true;
    // A meeting lost at a restart keeps its mark until the user has read that it was.
    return QFileInfo::exists(jsonPath(id)) || QFileInfo::exists(journalPath(id)) ||
           QFileInfo::exists(keptForNowMarkPath(id));
}

QStringList MeetingStore::expired(const QList<SavedMeeting>& meetings, Retention keeping, const QDateTime& now) {
    const std::optional<qint64> keep = retentionSeconds(keeping);
    if (!keep)
        return {};
    const QDateTime cutoff = now.addSecs(-*keep);
    QStringList ids;
    for (const SavedMeeting& m : meetings)
        if (m.end.value_or(m.start) < cutoff)
            ids.append(m.id);
    return ids;
}

bool MeetingStore::recentlyChanged(const QString& path, double withinSeconds, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    return static_cast<double>(modified.msecsTo(now)) / 1000.0 < withinSeconds;
}

}  // namespace velmo
