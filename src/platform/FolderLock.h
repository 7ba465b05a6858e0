#pragma once
// One writer per folder: an exclusive advisory lock (flock) on a lock file inside the
// folder, held for as long as the object lives. The kernel drops it when the process
// ends, however it ends, so a crash never leaves a stale lock behind. A process ends only
// once each of its threads is out of the system's calls, though, and a sync waiting on a
// disk that does not answer never comes out until the disk does: such a process has quit,
// yet keeps its lock (which is what keeps its late writes from landing over a newer
// launch's). So a holder leaves a note in its lock file as its process ends (noteEnding),
// and a launch refused by it can say that the last Velmo is still waiting for the disk,
// and since when, rather than ask to quit what is gone (ending).
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

class FolderLock {
public:
    // The lock file's name inside a locked folder.
    static const QString fileName;  // ".velmo-writer.lock"

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Why a lock was not taken: another process holds it; the folder or its lock file
    // cannot be written (a read-only disk, as after a remount on errors, or a folder whose
    // permissions forbid it), which no other Velmo can be the cause of; the folder, or one
    // above it, is not a folder (a file in its place), which no other Velmo is the cause of
    // either; anything else.
    enum class Failure { none, inUse, notWritable, notFolder, other };
    // The failure an errno of making the folder or opening its lock file stands for.
    static Failure failureOf(int error);

    // Creates the folder when missing and takes the lock without waiting. False when
    // another process holds it, or when the folder or its lock file cannot be made, or
    // when the folder takes no new file (`failure()` and `error()` then say why).
    bool acquire(const QString& folder);
    // Whether a new file can be made in `folder` (or, while it is missing, in the nearest
    // folder above it that exists, where it would be made): a file is made and removed
    // again, as a writer would. An existing lock file that can still be opened says
    // nothing of this: opening it needs only the file's own write bit, while every save
    // makes a new file beside it, which needs the folder's (a folder of mode 0500, one
    // restored from a backup or left by another account). notWritable with its reason
    // when the folder refuses; none otherwise (a failure the folder's permissions do not
    // cause is left to the writer that meets it).
    // notFolder (with the path that is not a folder in `why`) when the folder, or the
    // nearest one above it that exists, is something else.
    static Failure probe(const QString& folder, QString* why = nullptr);
    // The first of `folder` and the folders above it that is there and no folder (a file,
    // a link to one, a device); nothing when each is a folder or missing.
    static std::optional<QString> notAFolder(const QString& folder);
    // The first touch of a folder of Velmo's own that takes no lock (the settings', the
    // log's), through the same seam as the others: with `make`, the folder is made when
    // missing, private (json::makePrivateFolder), else it is only looked at. Whether it can
    // be made is left to the writer that meets it: this asks only that the disk answer.
    static void reach(const QString& folder, bool make);
    bool held() const { return fd_ >= 0; }

    // What the note in a lock file says: the process that wrote it as it ended, and when.
    struct Ending {
        qint64 pid = 0;
        QDateTime at;
    };
    // Writes the note (this process, `at`) into the lock file of every lock the process
    // holds, and a copy of it for each lock aside, in `aside` (the session's runtime folder;
    // none when empty), which lives off the disks the locks are on: a launch reads there who
    // holds a folder without touching the folder's disk, which may be the very one that
    // holds that process. The copy aside is itself locked by this process until it ends, so
    // that it says nothing once the process is gone. The writes are made on threads of
    // their own and waited for at most `withinMs`: the disk that holds the process's end
    // may hold them too. A lock taken later clears the note in its file.
    static void noteEnding(const QDateTime& at, const QString& aside, int withinMs = 1000);
    // The note in `folder`'s lock file, when the process that wrote it holds the lock
    // still (the system's list of locks names it; where that list cannot be read, when
    // the process lives). Nothing when the lock is free, or held by a process that left
    // no note (one running), or when the note is not this form.
    static std::optional<Ending> ending(const QString& folder);
    // The note left aside in `aside` for `folder`'s lock by a process that is still ending
    // (it holds the note's own lock, and every lock it had, until it is gone), read without
    // touching `folder`'s disk. Nothing when there is none, or its writer has ended.
    static std::optional<Ending> endingAside(const QString& folder, const QString& aside);
    // The note's bytes, and the note read back from them (nothing when malformed).
    static QByteArray noteBytes(const Ending& ending);
    static std::optional<Ending> noteOf(const QByteArray& bytes);
    Failure failure() const { return failure_; }
    QString error() const { return error_; }

    // The first touch of a folder (acquire, probe, ending, reach) goes through here before it
    // reaches the disk, so that a test can hold it as a disk that does not answer holds the
    // system's call: what a test puts in place while it lives is given the folder, on the
    // thread that touches it, and returns when the disk would answer.
    using Touch = std::function<void(const QString& folder)>;
    class TouchReplacement {
    public:
        explicit TouchReplacement(Touch touch);
        ~TouchReplacement();
        TouchReplacement(const TouchReplacement&) = delete;
        TouchReplacement& operator=(const TouchReplacement&) = delete;
    };

private:
    bool fail(Failure failure, QString error);

    int fd_ = -1;
    Failure failure_ = Failure::none;
    QString error_;
};

}  // namespace velmo
