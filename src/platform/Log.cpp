#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>
#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo::Log {

namespace {

// The serial "velmo.log" queue: one thread appending lines in call order.
class Writer {
public:
    Writer() : thread_([this] { run(); }) {}
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void submit(QByteArray line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            ++submitted_;
        }
        wake_.notify_all();
    }
    void flush() {
        std::unique_lock lock(mutex_);
        const quint64 target = submitted_;
        done_.wait(lock, [&] { return written_ >= target; });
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
                done_.notify_all();
            }
            if (quit_)
                return;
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
        // Open for appending, creating the file for the user alone when missing; an
        // existing log is never truncated, whatever went wrong before.
        const int fd = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        json::writeAll(fd, line);
        ::close(fd);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<QByteArray> lines_;
    quint64 submitted_ = 0;
    quint64 written_ = 0;
    bool quit_ = false;
    QByteArray path_;
    std::thread thread_;
};

Writer& writer() {
    static Writer w;
    return w;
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

}  // namespace

void info(const QString& message) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    writer().submit((stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
    std::map<int, std::function<void(const QString&)>> copy;
    {
        std::lock_guard lock(observersMutex);
        if (observers.empty())
            return;
        copy = observers;
    }
    for (auto& [id, fn] : copy)
        fn(message);
}

void flush() { writer().flush(); }

int addObserver(std::function<void(const QString&)> observer) {
    std::lock_guard lock(observersMutex);
    int id = nextObserver++;
    observers[id] = std::move(observer);
    return id;
}

void removeObserver(int id) {
    std::lock_guard lock(observersMutex);
    observers.erase(id);
}

QString filePath() { return Paths::stateDir() + QStringLiteral("/app.log"); }

void captureQtMessages() {
    static std::once_flag once;
    std::call_once(once, [] { earlierHandler = qInstallMessageHandler(qtMessage); });
}

}  // namespace velmo::Log
