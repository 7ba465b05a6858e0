#include "connectors/linear/RefreshLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

namespace {

// An open lock file, unlocked and closed on every way out.
class LockFile {
public:
    explicit LockFile(const QString& path) { fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }
    ~LockFile() {
        if (fd_ < 0)
            return;
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Takes the lock on a thread of its own; the future ends when it is held (or the call
// failed, which lets the body run all the same).
QFuture<void> lockOff(int fd) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    std::thread([fd, promise] {
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        promise->finish();
    }).detach();
    return future;
}

}  // namespace

RefreshLock RefreshLock::app() { return RefreshLock{QDir(Paths::dataRoot()).filePath(QStringLiteral("linear-refresh.lock"))}; }

QCoro::Task<void> RefreshLock::run(std::function<QCoro::Task<void>()> body) const {
    if (!path) {
        auto running = body();
        co_await std::move(running);
        co_return;
    }
    QDir().mkpath(QFileInfo(*path).absolutePath());
    auto file = std::make_shared<LockFile>(*path);
    if (file->fd() >= 0) {
        // The thread holds the descriptor's number only; the file stays open until it ends.
        auto locking = lockOff(file->fd());
        co_await std::move(locking);
    }
    auto running = body();
    co_await std::move(running);
}

}  // namespace velmo
