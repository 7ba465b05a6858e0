#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"

namespace velmo::Log {

namespace {

// What stands in the log's place and is not a regular file (a FIFO, which a plain open
// waits on for a reader, a device, a folder) is renamed to this and a new log begun.
const QString setAsideSuffix = QStringLiteral(".unreadable");

// The serial "velmo.log" queue: one thread appending lines in call order. It lives on the
// heap and is let go at exit only once its thread has ended, so a writer stuck on a disk
// that stopped answering never holds the process.
class Writer {
public:
    Writer() : thread_([this] { run(); }) {}
    void submit(QByteArray line) {
        {
            std::lock_guard lock(mutex_);
            if (quit_)
                return;
            lines_.push_back(std::move(line));
            ++submitted_;
        }
        wake_.notify_all();
    }
    bool flush(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        const quint64 target = submitted_;
        // A writer held by its disk past a whole wait (or on a disk known not to answer) is
        // not waited for again until it has written a line.
        const bool done = done_.wait_for(lock, stuck_ ? std::chrono::milliseconds(0) : bound,
                                         [&] { return written_ >= target; });
        stuck_ = stuck_ || !done;
        return done;
    }
    void doesNotAnswer() {
        const std::lock_guard lock(mutex_);
        stuck_ = true;
    }
    // At exit: the lines submitted so far are written within `bound`, then the thread
    // ends. False (and the thread left running, with the object) when it did not.
    bool finish(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        quit_ = true;
        wake_.notify_all();
        // A writer that already kept a flush waiting is not waited for again.
        if (!done_.wait_for(lock, stuck_ ? std::chrono::milliseconds(0) : bound, [&] { return ended_; }))
            return false;
        lock.unlock();
        thread_.join();
        return true;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || !lines_.empty(); });
            while (!lines_.empty()) {
                QByteArray line = std::move(lines_.front());
                lines_.pop_front();
                lock.unlock();
                append(line);
                lock.lock();
                ++written_;
                stuck_ = false;
                done_.notify_all();
            }
            if (quit_) {
                ended_ = true;
                done_.notify_all();
                return;
            }
        }
    }
    void append(const QByteArray& line) {
        if (path_.isEmpty()) {
            try {
                json::makePrivateFolder(Paths::stateDir());
            } catch (const PlatformError&) {
            }
            path_ = QFile::encodeName(filePath());
        }
        const int fd = openLog();
        if (fd < 0)
            return;
        json::writeAll(fd, line);
        ::close(fd);
    }
    // Opens the log for appending, creating it for the user alone when missing; an
    // existing log is never truncated, whatever went wrong before. Non-blocking, and only
    // a regular file: anything else in its place is set aside (once) and a new log begun.
    int openLog() {
        int fd = openAppending();
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                return fd;
            ::close(fd);
        } else {
            // A FIFO without a reader refuses a non-blocking writer (ENXIO), a folder any
            // writer (EISDIR); what is there decides.
            struct stat st {};
            if (::lstat(path_.constData(), &st) != 0 || S_ISREG(st.st_mode))
                return -1;
        }
        // To a free name: a file already called so (one set aside before, or the
        // user's) stays as it is.
        const std::optional<QString> movedTo = SetAside::move(QFile::decodeName(path_), setAsideSuffix);
        if (!movedTo)
            return -1;
        const QByteArray aside = QFile::encodeName(*movedTo);
        fd = openAppending();
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        const QString note = QStringLiteral("%1 log file set aside: %2 (not a regular file)\n")
                                 .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                                      QFile::decodeName(aside).section(QLatin1Char('/'), -1));
        json::writeAll(fd, note.toUtf8());
        return fd;
    }
    int openAppending() const {
        // Never through a link: the lines would go into whatever it points at.
        return ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW,
                      0600);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<QByteArray> lines_;
    quint64 submitted_ = 0;
    quint64 written_ = 0;
    bool quit_ = false;
    bool ended_ = false;
    bool stuck_ = false;
    QByteArray path_;
    std::thread thread_;
};

// How long a flush, and the last lines at exit, may take.
constexpr std::chrono::milliseconds flushBound{10000};
constexpr std::chrono::milliseconds exitBound{5000};

Writer& writer() {
    static Writer* w = new Writer;
    // At exit the writer finishes its lines; one that cannot is left to the process's end.
    static const struct Finisher {
        ~Finisher() {
            if (w->finish(exitBound))
                delete w;
        }
    } finisher;
    return *w;
}

QtMessageHandler earlierHandler = nullptr;

const char* kindOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "message";
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A message raised while one is being logged is only passed on.
    thread_local bool logging = false;
    if (!logging) {
        logging = true;
        const QLatin1String category(context.category ? context.category : "default");
        info(category == QLatin1String("default")
                 ? QStringLiteral("qt %1: %2").arg(QLatin1String(kindOf(type)), message)
                 : QStringLiteral("qt %1 (%2): %3").arg(QLatin1String(kindOf(type)), category, message));
        // A fatal message ends the process next: its line is written first.
        if (type == QtFatalMsg)
            flush();
        logging = false;
    }
    if (earlierHandler)
        earlierHandler(type, context, message);
}

std::mutex observersMutex;
std::map<int, std::function<void(const QString&)>> observers;
int nextObserver = 1;
// Held while observers are called: a thread that logs while another does waits its turn,
// and a removal waits for a call under way on another thread. Recursive, as an observer
// may log or remove itself.
std::recursive_mutex callingMutex;

}  // namespace

QString withoutPasswords(const QString& messageIn) {
    QString message = messageIn;
    qsizetype from = 0;
    while ((from = message.indexOf(QLatin1String("://"), from)) >= 0) {
        const qsizetype start = from + 3;
        // The user information ends at the last "@" before the path (or a blank or a quote
        // that ends the address in a sentence).
        qsizetype end = start;
        while (end < message.size() && !QStringView(u"/ \t\"'").contains(message.at(end)))
            ++end;
        const qsizetype at = end > start ? message.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
        if (at >= start) {
            const qsizetype colon = message.indexOf(QLatin1Char(':'), start);
            if (colon >= 0 && colon < at && QStringView(message).mid(colon, at - colon) != u":***")
                message.replace(colon, at - colon, QStringLiteral(":***"));
        }
        from = start;
    }
    return message;
}

void info(const QString& messageIn) {
    // A password in an address or a proxy never reaches the log, whoever wrote the line.
    const QString message = withoutPasswords(messageIn);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    writer().submit((stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
    {
        std::lock_guard lock(observersMutex);
        if (observers.empty())
            return;
    }
    const std::lock_guard calling(callingMutex);
    std::map<int, std::function<void(const QString&)>> copy;
    {
        std::lock_guard lock(observersMutex);
        copy = observers;
    }
    for (auto& [id, fn] : copy) {
        // One removed by an earlier observer of this message is not called.
        {
            std::lock_guard lock(observersMutex);
            if (!observers.contains(id))
                continue;
        }
        fn(message);
    }
}

void flush() { writer().flush(flushBound); }

void diskDoesNotAnswer() { writer().doesNotAnswer(); }

int addObserver(std::function<void(const QString&)> observer) {
    std::lock_guard lock(observersMutex);
    int id = nextObserver++;
    observers[id] = std::move(observer);
    return id;
}

void removeObserver(int id) {
    {
        std::lock_guard lock(observersMutex);
        observers.erase(id);
    }
    // A call under way on another thread ends before the observer's owner may go.
    const std::lock_guard waitForCalls(callingMutex);
}

QString filePath() { return Paths::stateDir() + QStringLiteral("/app.log"); }

void captureQtMessages() {
    static std::once_flag once;
    std::call_once(once, [] { earlierHandler = qInstallMessageHandler(qtMessage); });
}

}  // namespace velmo::Log
