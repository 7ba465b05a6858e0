/*
 * Writes files on one detached worker thread fed by a queue, and hands the outcomes back through
 * the writer's event loop. enqueue() adds an Op and wakes run(), which writes it with the lock
 * released, moves its waiters into a Finished record and posts deliver(), where the callbacks run.
 * The queue, the write under way and the finished outcomes sit in a State guarded by one mutex.
 * stop() empties the queue, so a caller that wants queued files on the disk calls flush() first.
 */
#include "platform/FileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

struct Waiter {
    QPointer<QObject> context;
    // Tells a waiter that never had a context, which is always called, from one whose context was
    // destroyed, which leaves the QPointer null and is skipped.
    bool hasContext = false;
    FileWriter::Done done;
};

struct Op {
    QString path;
    QByteArray bytes;
    BoundedFile::Links links = BoundedFile::Links::follow;
    FileWriter::Method method;  // json::writeFileAtomic when empty
    QList<Waiter> waiters;
};

struct Finished {
    QList<Waiter> waiters;
    FileWriter::Outcome outcome;
};

// The added slash keeps /a/bc from counting as under /a/b. Both paths must be absolute for the
// comparison to hold.
bool under(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

// Shared with the worker thread, which may outlive the writer by the write under way.
struct FileWriter::State {
    std::mutex lock;
    std::condition_variable work;  // something queued, or stopping
    std::condition_variable idle;  // a write finished
    std::deque<Op> queue;
    std::optional<QString> current;  // the write under way
    std::optional<QString> currentDropped;  // the file or folder deleted under the write under way
    QList<Finished> finished;
    // Set while a deliver() call waits in the event loop, so that a burst of writes posts one
    // call.
    bool deliveryPosted = false;
    bool stopping = false;
    FileWriter* owner = nullptr;  // cleared as the writer goes

    void run() {
        for (;;) {
            Op op;
            {
                std::unique_lock<std::mutex> held(lock);
                work.wait(held, [this] { return stopping || !queue.empty(); });
                // Checked before the queue is looked at, so stopping wins over work still queued.
                if (stopping)
                    return;
                op = std::move(queue.front());
                queue.pop_front();
                current = QFileInfo(op.path).absoluteFilePath();
                currentDropped.reset();
            }
            // The lock is free from here until the write returns, so callers can queue, drop or
            // count writes while the disk is slow.
            FileWriter::Outcome outcome;
            try {
                if (op.method)
                    op.method(op.path, op.bytes);
                else
                    json::writeFileAtomic(op.path, op.bytes, op.links);
            } catch (const PlatformError& e) {
                // An error without a code becomes EIO, since 0 would read as written.
                outcome.error = e.code != 0 ? e.code : EIO;
                outcome.reason = e.description;
            } catch (const std::exception& e) {
                outcome.error = EIO;
                outcome.reason = QString::fromUtf8(e.what());
            }
            // Held through the clean-up below: a write of the same path queued after drop() starts
            // only once that is done, and so is not removed by it.
            std::lock_guard<std::mutex> held(lock);
            if (currentDropped) {
                // Deleted while it was being written: what it put there goes too, the folders
                // it made again included (only while empty).
                if (outcome.error == 0)
                    ::unlink(QFile::encodeName(op.path).constData());
                // Climbs from the file's folder up to the dropped path. With /a/b dropped during a
                // write of /a/b/c/f, it removes /a/b/c, then /a/b, and stops at /a. When the file
                // itself was dropped, its folder is not under it and the loop does not run.
                for (QString folder = QFileInfo(*current).absolutePath(); under(folder, *currentDropped);
                     folder = QFileInfo(folder).absolutePath())
                    if (::rmdir(QFile::encodeName(folder).constData()) != 0)
                        break;
                outcome.dropped = true;
            }
            current.reset();
            // Added under the same lock that clears the current write, so once flush() sees
            // nothing left, this outcome is already there to deliver.
            finished.append(Finished{std::move(op.waiters), outcome});
            post();
            idle.notify_all();
        }
    }

    // Held lock. One delivery at a time is enough: it takes every outcome finished by then.
    void post() {
        // The destructor clears the owner under this lock, so nothing is posted to a writer that
        // is gone.
        if (!owner || deliveryPosted)
            return;
        deliveryPosted = true;
        QMetaObject::invokeMethod(owner, &FileWriter::deliver, Qt::QueuedConnection);
    }

    bool done() const { return queue.empty() && !current; }
};

FileWriter::FileWriter(QObject* parent) : QObject(parent), state_(std::make_shared<State>()) {
    state_->owner = this;
    // The thread's own copy of the pointer keeps the state alive until run() returns.
    std::thread([state = state_] { state->run(); }).detach();
}

FileWriter::~FileWriter() {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->owner = nullptr;
    state_->stopping = true;
    state_->queue.clear();
    state_->work.notify_all();
}

FileWriter& FileWriter::shared() {
    // Never destroyed: a write still under way as the process ends has its state to finish in.
    static FileWriter* writer = [] {
        // A QObject can be pushed to another thread only from the one it lives in, which for a
        // writer just made is the calling thread.
        auto* made = new FileWriter;
        // Outcomes are told on the main thread, whichever thread asked first.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *writer;
}

void FileWriter::write(const QString& path, const QByteArray& bytes, BoundedFile::Links links, QObject* context,
                       Done done) {
    enqueue(path, bytes, links, {}, context, std::move(done));
}

void FileWriter::write(const QString& path, const QByteArray& bytes, Method method, QObject* context, Done done) {
    enqueue(path, bytes, BoundedFile::Links::follow, std::move(method), context, std::move(done));
}

void FileWriter::enqueue(const QString& path, const QByteArray& bytes, BoundedFile::Links links, Method method,
                         QObject* context, Done done) {
    Op op{path, bytes, links, std::move(method), {}};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        std::lock_guard<std::mutex> held(state_->lock);
        if (!state_->stopping) {
            auto& queue = state_->queue;
            // At most one write per path is ever queued, so the first match ends the search. The
            // write under way has left the queue and is not replaced: the newer one runs after it.
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                if (QFileInfo(it->path).absoluteFilePath() == absolute) {
                    // The newer bytes hold everything the older did: those waiting for the
                    // older learn of the newer's outcome.
                    op.waiters = std::move(it->waiters);
                    queue.erase(it);
                    break;
                }
            }
            // An empty callback gets no waiter, which lets deliver() call each one without a
            // check.
            if (done)
                op.waiters.append(Waiter{context, context != nullptr, std::move(done)});
            queue.push_back(std::move(op));
            state_->work.notify_one();
            return;
        }
    }
    Log::info(QStringLiteral("file writer: stopped, not written: ") + QFileInfo(path).fileName());
}

void FileWriter::drop(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> held(state_->lock);
    auto& queue = state_->queue;
    for (auto it = queue.begin(); it != queue.end();) {
        if (under(QFileInfo(it->path).absoluteFilePath(), absolute)) {
            FileWriter::Outcome outcome;
            outcome.dropped = true;
            state_->finished.append(Finished{std::move(it->waiters), outcome});
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    // Only marks the write: run() does the removal and tells its waiters once the write returns.
    if (state_->current && under(*state_->current, absolute))
        state_->currentDropped = absolute;
    state_->post();
}

int FileWriter::pending() const {
    std::lock_guard<std::mutex> held(state_->lock);
    // Still counts a write under way that drop() marked, though pendingPaths() leaves it out.
    return int(state_->queue.size()) + (state_->current ? 1 : 0);
}

QStringList FileWriter::pendingPaths() const {
    std::lock_guard<std::mutex> held(state_->lock);
    QStringList paths;
    if (state_->current && !state_->currentDropped)
        paths << *state_->current;
    for (const Op& op : state_->queue)
        paths << QFileInfo(op.path).absoluteFilePath();
    return paths;
}

bool FileWriter::flush(int withinMs) {
    QStringList left;
    {
        std::unique_lock<std::mutex> held(state_->lock);
        // Stops waiting only when the queue is empty and no write is under way, or when the time
        // is up.
        state_->idle.wait_for(held, std::chrono::milliseconds(withinMs), [this] { return state_->done(); });
        if (state_->current)
            left << *state_->current;
        for (const Op& op : state_->queue)
            left << op.path;
    }
    // Called directly, as the posted delivery needs the event loop to turn. That one later finds
    // the list empty and does nothing. The lock must be free here, since deliver() takes it.
    deliver();
    if (left.isEmpty())
        return true;
    QStringList names;
    for (const QString& path : std::as_const(left))
        names << QFileInfo(path).fileName();
    Log::info(QStringLiteral("file writer: gave up waiting for %1 write(s): %2")
                  .arg(left.size())
                  .arg(names.join(QStringLiteral(", "))));
    return false;
}

void FileWriter::stop() {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->stopping = true;
    // The waiters of the cleared writes go with them and are not called.
    state_->queue.clear();
    state_->work.notify_all();
}

void FileWriter::deliver() {
    QList<Finished> finished;
    {
        std::lock_guard<std::mutex> held(state_->lock);
        // Taken out under the lock and called without it: a callback may itself call write() or
        // drop(), which would deadlock on a held mutex. Clearing the flag in the same step means
        // an outcome finished after the swap posts a delivery of its own.
        finished.swap(state_->finished);
        state_->deliveryPosted = false;
    }
    for (const Finished& f : std::as_const(finished))
        for (const Waiter& w : f.waiters)
            if (!w.hasContext || w.context)
                w.done(f.outcome);
}

}  // namespace velmo
