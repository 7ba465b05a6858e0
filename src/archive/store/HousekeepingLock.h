#pragma once
// The right to repair, prune and clean the archive: one process at a time, held for the
// life of the lock through an exclusive lock on a file in the data folder. The kernel
// lets go when the process ends, however it ends.
#include <QString>

namespace velmo {

class HousekeepingLock {
public:
    // The file in the data folder that every instance contends for.
    static QString standardPath();

    explicit HousekeepingLock(QString path = standardPath());
    ~HousekeepingLock();
    HousekeepingLock(const HousekeepingLock&) = delete;
    HousekeepingLock& operator=(const HousekeepingLock&) = delete;

    // Takes the lock without waiting; true when this object holds it (now or before).
    bool tryAcquire();
    bool held() const { return fd_ >= 0; }

private:
    QString path_;
    int fd_ = -1;
};

}  // namespace velmo
