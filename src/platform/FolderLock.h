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

    // Creates the folder when missing and takes the lock without waiting. False when
    // another process holds it, or when the folder or its lock file cannot be made
    // (`error()` then says why).
    bool acquire(const QString& folder);
    bool held() const { return fd_ >= 0; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

}  // namespace velmo
