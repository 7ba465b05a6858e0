#pragma once
// One writer per folder: an exclusive advisory lock (flock) on a lock file inside the
// folder, held for as long as the object lives. The kernel drops it when the process
// ends, however it ends, so a crash never leaves a stale lock behind.
#include <QString>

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
    // permissions forbid it), which no other Velmo can be the cause of; anything else.
    enum class Failure { none, inUse, notWritable, other };
    // The failure an errno of making the folder or opening its lock file stands for.
    static Failure failureOf(int error);

    // Creates the folder when missing and takes the lock without waiting. False when
    // another process holds it, or when the folder or its lock file cannot be made
    // (`failure()` and `error()` then say why).
    bool acquire(const QString& folder);
    bool held() const { return fd_ >= 0; }
    Failure failure() const { return failure_; }
    QString error() const { return error_; }

private:
    bool fail(Failure failure, QString error);

    int fd_ = -1;
    Failure failure_ = Failure::none;
    QString error_;
};

}  // namespace velmo
