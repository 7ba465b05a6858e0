#include "connectors/linear/RefreshLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/OffThread.h"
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

// Makes the folder, opens the file and takes the lock on a thread of its own: a disk that
// does not answer holds that thread, never the caller's. The future ends when the lock is
// held (or a call failed, which lets the body run all the same).
QFuture<std::shared_ptr<LockFile>> lockOff(const QString& path) {
    return OffThread::run([path] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto file = std::make_shared<LockFile>(path);
        if (file->fd() >= 0)
            while (::flock(file->fd(), LOCK_EX) != 0 && errno == EINTR) {
            }
        return file;
    });
}

}  // namespace

RefreshLock RefreshLock::app() { return RefreshLock{QDir(Paths::dataRoot()).filePath(QStringLiteral("linear-refresh.lock"))}; }

QCoro::Task<void> RefreshLock::run(std::function<QCoro::Task<void>()> body) const {
    if (!path) {
        auto running = body();
        co_await std::move(running);
        co_return;
    }
    auto locking = lockOff(*path);
    // The file stays open, and locked, until the body ends.
    std::shared_ptr<LockFile> file = co_await std::move(locking);
    auto running = body();
    co_await std::move(running);
    // Unlocked and closed off this thread too.
    OffThread::letGo(std::move(file));
}

}  // namespace velmo
