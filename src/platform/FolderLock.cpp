#include "platform/FolderLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Json.h"
#include "platform/PlatformError.h"

namespace velmo {

const QString FolderLock::fileName = QStringLiteral(".velmo-writer.lock");

namespace {

// The lock files this process holds, and their folders, for the note at its end.
struct HeldFile {
    int fd;
    QString folder;
};
std::mutex heldLock;
std::vector<HeldFile>& heldFiles() {
    static auto* files = new std::vector<HeldFile>;  // never destroyed: the end may come late
    return *files;
}

// A folder as the notes aside name it: absolute and clean, without asking its disk.
QString noteFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// The note aside for `folder`'s lock: a name of its own for each folder.
QByteArray asidePath(const QString& aside, const QString& folder) {
    const QByteArray key = QCryptographicHash::hash(noteFolder(folder).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QFile::encodeName(QDir(aside).filePath(QStringLiteral(".velmo-ending-") + QString::fromLatin1(key)));
}

// Whether the folder of the notes aside may be trusted with them: the user's own folder,
// no link, closed to others. Without a session runtime folder it lies on the memory file
// system every account shares, where another account could have made it first and would
// then read our notes, or plant one naming a Velmo that is not there.
bool ownAside(const QString& aside) {
    struct stat st {};
    return ::lstat(QFile::encodeName(aside).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The longest note read back.
constexpr qint64 kMaxNoteBytes = 4096;

// A test's stand-in for the first touch of a folder, shared with the touches under way.
std::mutex touchLock;
std::shared_ptr<FolderLock::Touch> touchHook;

void touch(const QString& folder) {
    std::shared_ptr<FolderLock::Touch> hook;
    {
        const std::lock_guard<std::mutex> held(touchLock);
        hook = touchHook;
    }
    if (hook)
        (*hook)(folder);
}

}  // namespace

FolderLock::TouchReplacement::TouchReplacement(Touch replacement) {
    const std::lock_guard<std::mutex> held(touchLock);
    touchHook = std::make_shared<Touch>(std::move(replacement));
}

FolderLock::TouchReplacement::~TouchReplacement() {
    const std::lock_guard<std::mutex> held(touchLock);
    touchHook.reset();
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        {
            const std::lock_guard<std::mutex> held(heldLock);
            std::erase_if(heldFiles(), [this](const HeldFile& held) { return held.fd == fd_; });
        }
        ::close(fd_);  // closing the descriptor releases the lock
    }
}

QByteArray FolderLock::noteBytes(const Ending& ending) {
    QJsonObject note;
    note.insert(QStringLiteral("pid"), double(ending.pid));
    note.insert(QStringLiteral("ending"), json::formatDate(ending.at));
    return json::encodeCompact(note) + '\n';
}

std::optional<FolderLock::Ending> FolderLock::noteOf(const QByteArray& bytes) {
    try {
        const QJsonObject note = json::parseObject(bytes);
        Ending ending{json::requireInt(note, QStringLiteral("pid")), json::requireDate(note, QStringLiteral("ending"))};
        if (ending.pid <= 0)
            return std::nullopt;
        return ending;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

void FolderLock::noteEnding(const QDateTime& at, const QString& aside, int withinMs) {
    std::vector<int> files;
    QStringList folders;
    {
        const std::lock_guard<std::mutex> held(heldLock);
        for (const HeldFile& file : heldFiles()) {
            files.push_back(::dup(file.fd));
            folders.append(noteFolder(file.folder));
        }
    }
    std::erase(files, -1);
    if (files.empty())
        return;
    struct Writing {
        std::mutex lock;
        std::condition_variable done;
        int left = 2;
    };
    auto writing = std::make_shared<Writing>();
    const Ending ending{::getpid(), at};
    const QByteArray bytes = noteBytes(ending);
    auto finished = [writing] {
        const std::lock_guard<std::mutex> held(writing->lock);
        --writing->left;
        writing->done.notify_all();
    };
    auto write = [files, bytes, finished] {
        for (const int fd : files) {
            if (::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == ssize_t(bytes.size()))
                [[maybe_unused]] const int cut = ::ftruncate(fd, bytes.size());
            ::close(fd);
        }
        finished();
    };
    // Aside, on a thread of its own: the disk of the locks may hold the write above.
    auto writeAside = [aside, folders, ending, finished] {
        if (!aside.isEmpty()) {
            try {
                json::makePrivateFolder(aside);
            } catch (const PlatformError&) {
            }
            for (const QString& folder : ownAside(aside) ? folders : QStringList()) {
                QJsonObject note;
                note.insert(QStringLiteral("pid"), double(ending.pid));
                note.insert(QStringLiteral("ending"), json::formatDate(ending.at));
                note.insert(QStringLiteral("folder"), folder);
                const QByteArray text = json::encodeCompact(note) + '\n';
                const int fd = ::open(asidePath(aside, folder).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                // Held until this process is gone (the descriptor is never closed): a note
                // whose lock is free is of no one.
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    ::close(fd);
                    continue;
                }
                if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == ssize_t(text.size()))
                    [[maybe_unused]] const int cut = ::ftruncate(fd, text.size());
            }
        }
        finished();
    };
    for (const std::function<void()>& job : {std::function<void()>(write), std::function<void()>(writeAside)}) {
        try {
            std::thread(job).detach();
        } catch (const std::system_error&) {
            // No thread to be had at the process's end: the note goes without one.
            job();
        }
    }
    std::unique_lock<std::mutex> held(writing->lock);
    writing->done.wait_for(held, std::chrono::milliseconds(withinMs), [&] { return writing->left == 0; });
}

namespace {

// Whether the system's list of locks says process `pid` holds a lock (flock) on the file
// `info` describes; nothing when the list cannot be read.
std::optional<bool> holdsLock(qint64 pid, const struct stat& info) {
    // A file of the system's, its size not known ahead: read to its end, within a bound.
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> locks = QByteArray();
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || locks->size() > (16 << 20)) {
            locks.reset();
            break;
        }
        if (n == 0)
            break;
        locks->append(chunk, int(n));
    }
    ::close(fd);
    if (!locks)
        return std::nullopt;
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(quint64(info.st_ino))
                                .toLatin1();
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
    for (const QByteArray& line : locks->split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        if (fields.at(5) == file && fields.at(4).toLongLong() == pid)
            return true;
    }
    return false;
}

// The note in the file at `path` (its bytes, for what else they say), when the process that
// wrote it holds the file's lock still.
std::optional<FolderLock::Ending> heldNote(const QByteArray& path, QByteArray* text = nullptr) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes(int(kMaxNoteBytes), Qt::Uninitialized);
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    // Free (taken here for a moment, and let go at once): no one is ending with it.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    if (free || got <= 0)
        return std::nullopt;
    bytes.truncate(int(got));
    const std::optional<FolderLock::Ending> note = FolderLock::noteOf(bytes);
    if (!note)
        return std::nullopt;
    if (text)
        *text = bytes;
    // The note of the process that holds the lock, not one a later holder failed to clear.
    if (const std::optional<bool> holds = holdsLock(note->pid, info))
        return *holds ? note : std::nullopt;
    if (::kill(pid_t(note->pid), 0) == 0 || errno == EPERM)
        return note;
    return std::nullopt;
}

}  // namespace

std::optional<FolderLock::Ending> FolderLock::ending(const QString& folder) {
    touch(folder);
    return heldNote(QFile::encodeName(QDir(folder).filePath(fileName)));
}

std::optional<FolderLock::Ending> FolderLock::endingAside(const QString& folder, const QString& aside) {
    if (aside.isEmpty() || !ownAside(aside))
        return std::nullopt;
    QByteArray text;
    const std::optional<Ending> note = heldNote(asidePath(aside, folder), &text);
    if (!note)
        return std::nullopt;
    // The note of this folder's lock, not of another's that its name stood for.
    try {
        if (json::requireString(json::parseObject(text), QStringLiteral("folder")) == noteFolder(folder))
            return note;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

FolderLock::Failure FolderLock::failureOf(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return Failure::notWritable;
    case EWOULDBLOCK:
        return Failure::inUse;
    default:
        return Failure::other;
    }
}

bool FolderLock::fail(Failure failure, QString error) {
    failure_ = failure;
    error_ = std::move(error);
    return false;
}

std::optional<QString> FolderLock::notAFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString at;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0)
            return std::nullopt;
        if (!S_ISDIR(info.st_mode))
            return at;
    }
    return std::nullopt;
}

void FolderLock::reach(const QString& folder, bool make) {
    touch(folder);
    if (!make) {
        struct stat info {};
        [[maybe_unused]] const int looked = ::stat(QFile::encodeName(folder).constData(), &info);
        return;
    }
    try {
        json::makePrivateFolder(folder);
    } catch (const PlatformError&) {
    }
}

FolderLock::Failure FolderLock::probe(const QString& folder, QString* why) {
    touch(folder);
    if (const std::optional<QString> file = notAFolder(folder)) {
        if (why)
            *why = *file;
        return Failure::notFolder;
    }
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at) && QFileInfo(at).path() != at)
        at = QFileInfo(at).path();
    // A name of its own (mkstemp), so that two launches never meet on one probe and a
    // probe a killed process left behind is never taken for this one.
    QByteArray path = QFile::encodeName(QDir(at).filePath(QStringLiteral(".velmo-write-probe.XXXXXX")));
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (failureOf(code) != Failure::notWritable)
            return Failure::none;
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(code));
        return Failure::notWritable;
    }
    ::close(fd);
    ::unlink(path.constData());
    return Failure::none;
}

bool FolderLock::acquire(const QString& folder) {
    if (fd_ >= 0)
        return true;
    touch(folder);
    // A file where the folder (or one above it) should be is no other Velmo's doing: it is
    // named, not taken for a folder in use.
    if (const std::optional<QString> file = notAFolder(folder)) {
        return fail(Failure::notFolder, QStringLiteral("%1 is not a folder").arg(*file));
    }
    try {
        json::makePrivateFolder(folder);
    } catch (const PlatformError& e) {
        const Failure failure = failureOf(e.code);
        return fail(failure == Failure::inUse ? Failure::other : failure, e.description);
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        const Failure failure = failureOf(code);
        return fail(failure == Failure::inUse ? Failure::other : failure, QString::fromLocal8Bit(std::strerror(code)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        return code == EWOULDBLOCK ? fail(Failure::inUse, QStringLiteral("in use by another process"))
                                   : fail(Failure::other, QString::fromLocal8Bit(std::strerror(code)));
    }
    // Held, so no other Velmo writes here; whether this one can is asked of the folder.
    QString why;
    if (probe(folder, &why) != Failure::none) {
        ::close(fd);
        return fail(Failure::notWritable, why);
    }
    // A note an earlier holder left as it ended is no longer so.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        [[maybe_unused]] const int cleared = ::ftruncate(fd, 0);
    fd_ = fd;
    {
        const std::lock_guard<std::mutex> held(heldLock);
        heldFiles().push_back({fd_, folder});
    }
    failure_ = Failure::none;
    error_.clear();
    return true;
}

}  // namespace velmo
