/*
 * Queued writes run one at a time on a detached thread, and their outcomes go into a second queue
 * that is drained on the context's thread or by whoever calls settle. All of this state sits in
 * one Shared block, owned jointly by the writer and its thread, so the thread can go on after the
 * writer is destroyed. A single mutex guards the block, apart from the table of broken meetings,
 * and is released while a write or a Done runs.
 */
#include "archive/store/MeetingWriter.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

using Steady = std::chrono::steady_clock;

}  // namespace

struct MeetingWriter::Shared {
    struct Job {
        QString id;
        Kind kind = Kind::whole;
        Work work;
        Done done;
        // An append's entries and what writes them (Work is empty then).
        QByteArray entries;
        Append append;
    };
    struct Outcome {
        QString id;
        Done done;
        std::optional<Failure> failure;
    };

    std::mutex lock;
    // Both the idle thread and the callers in settle and end wait on this, so signals use
    // notify_all: notify_one could wake the wrong one.
    std::condition_variable changed;
    std::deque<Job> jobs;              // not begun
    std::optional<QString> running;    // the meeting of the write under way
    std::deque<Outcome> outcomes;      // done, not delivered
    // Raised on posting and lowered in deliver, so appends joined into one write still count
    // separately.
    QHash<QString, int> pending;       // posted and not delivered, by meeting
    QObject* context = nullptr;        // null once the writer ends
    bool ending = false;
    bool ended = false;
    bool deliveryPosted = false;
    // The writer's thread only: the meetings whose last write failed, and why.
    QHash<QString, Failure> broken;

    // Whether every write of `id` (of all, when empty) is done; under the lock.
    bool doneWith(const QString& id) const {
        if (id.isEmpty())
            return jobs.empty() && !running;
        // False when nothing is running. Appends joined to the running write have left the queue,
        // but they share its meeting and are covered here.
        if (running == id)
            return false;
        for (const Job& j : jobs)
            if (j.id == id)
                return false;
        return true;
    }

    static void run(const std::shared_ptr<Shared>& self) {
        for (;;) {
            Job job;
            // The appends that go with this one, whose outcomes are told with its own.
            std::vector<Done> joined;
            {
                std::unique_lock<std::mutex> held(self->lock);
                // Ending alone does not stop the thread: it returns only once the queue is empty
                // too, so writes already handed over are still made.
                self->changed.wait(held, [&] { return self->ending || !self->jobs.empty(); });
                if (self->jobs.empty())
                    return;
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
                if (job.append) {
                    // Only neighbours at the front are joined, so no write overtakes another: with
                    // A1 A2 B1 A3 queued, A1 and A2 go together and A3 waits behind B1.
                    while (!self->jobs.empty() && self->jobs.front().id == job.id && self->jobs.front().append) {
                        job.entries += self->jobs.front().entries;
                        joined.push_back(std::move(self->jobs.front().done));
                        self->jobs.pop_front();
                    }
                }
                // Set under the same lock that took the job out of the queue; otherwise doneWith
                // could find it in neither place and report it done.
                self->running = job.id;
            }
            std::optional<Failure> failure;
            const auto earlier = self->broken.constFind(job.id);
            // Only appends are refused. A whole or beside record is tried even when the meeting is
            // broken.
            if (job.kind == Kind::append && earlier != self->broken.cend()) {
                failure = Failure{earlier->code, QStringLiteral("%1 not appended: an earlier write of it failed (%2)")
                                                     .arg(job.id, earlier->description)};
            } else {
                try {
                    if (job.append)
                        job.append(job.entries);
                    else
                        job.work();
                } catch (const PlatformError& e) {
                    failure = Failure{e.code, e.description};
                } catch (const std::exception& e) {
                    failure = Failure{0, QString::fromLocal8Bit(e.what())};
                }
                // A beside record neither sets nor clears the mark. A refused append does not
                // reach this point, so the reason kept is that of the write that really failed.
                if (failure && job.kind != Kind::beside)
                    self->broken.insert(job.id, *failure);
                else if (!failure && job.kind == Kind::whole)
                    self->broken.remove(job.id);
            }
            std::unique_lock<std::mutex> held(self->lock);
            // Clearing this and queuing the outcomes under one lock means that a caller of settle
            // who sees the write done also finds its outcome to deliver.
            self->running.reset();
            self->outcomes.push_back(Outcome{job.id, std::move(job.done), failure});
            for (Done& done : joined)
                self->outcomes.push_back(Outcome{job.id, std::move(done), failure});
            // At most one delivery call is queued at a time, as one call drains all outcomes.
            // Posting under the lock keeps end from clearing the context between this test and its
            // use.
            if (self->context && !self->deliveryPosted) {
                self->deliveryPosted = true;
                std::weak_ptr<Shared> weak = self;
                QMetaObject::invokeMethod(
                    self->context,
                    [weak] {
                        if (const std::shared_ptr<Shared> shared = weak.lock())
                            Shared::deliver(shared);
                    },
                    Qt::QueuedConnection);
            }
            self->changed.notify_all();
        }
    }

    // One outcome at a time, so that an outcome whose handling settles the writer again
    // (a write it makes waits for those before) keeps the order.
    static void deliver(const std::shared_ptr<Shared>& self) {
        for (;;) {
            Outcome next;
            {
                const std::lock_guard<std::mutex> held(self->lock);
                self->deliveryPosted = false;
                if (self->outcomes.empty() || !self->context)
                    return;
                next = std::move(self->outcomes.front());
                self->outcomes.pop_front();
                // Lowered before the Done runs, so a Done that asks for pending no longer counts
                // its own write. The entry goes at zero.
                if (--self->pending[next.id] <= 0)
                    self->pending.remove(next.id);
            }
            if (next.done)
                next.done(next.failure);
        }
    }
};

MeetingWriter::MeetingWriter(QObject* context) : shared_(std::make_shared<Shared>()) {
    shared_->context = context;
    std::thread([shared = shared_] { Shared::run(shared); }).detach();
}

MeetingWriter::~MeetingWriter() {
    for (const Left& left : end())
        Log::info(QStringLiteral("meeting writes not finished at the end: %1 (%2 waiting for the disk)").arg(left.id).arg(left.writes));
}

QList<MeetingWriter::Left> MeetingWriter::end() {
    std::unique_lock<std::mutex> held(shared_->lock);
    if (shared_->ended)
        return {};
    shared_->ended = true;
    // Cleared before the wait below, so writes that finish during it have their outcomes queued
    // but not delivered.
    shared_->context = nullptr;
    shared_->ending = true;
    shared_->changed.notify_all();
    // A quit has waited for them already, within its own bound: this wait is for what was
    // handed over since.
    shared_->changed.wait_until(held, Steady::now() + std::chrono::milliseconds(kEndWaitMs),
                                [&] { return shared_->doneWith({}); });
    // Counted under the lock the wait took back, the running write first: A running with A, B, A
    // queued gives A 3 and B 1.
    QList<Left> left;
    auto count = [&left](const QString& id) {
        for (Left& l : left)
            if (l.id == id) {
                ++l.writes;
                return;
            }
        left.append(Left{id, 1});
    };
    if (shared_->running)
        count(*shared_->running);
    for (const Shared::Job& j : shared_->jobs)
        count(j.id);
    return left;
}

void MeetingWriter::post(const QString& id, Kind kind, Work work, Done done) {
    const std::lock_guard<std::mutex> held(shared_->lock);
    // The append member stays empty here, which makes the thread call Work and keeps this job from
    // being joined to others, whatever its kind.
    shared_->jobs.push_back(Shared::Job{id, kind, std::move(work), std::move(done)});
    ++shared_->pending[id];
    shared_->changed.notify_all();
}

void MeetingWriter::postAppend(const QString& id, QByteArray entries, Append write, Done done) {
    const std::lock_guard<std::mutex> held(shared_->lock);
    Shared::Job job{id, Kind::append, {}, std::move(done)};
    job.entries = std::move(entries);
    job.append = std::move(write);
    shared_->jobs.push_back(std::move(job));
    ++shared_->pending[id];
    shared_->changed.notify_all();
}

int MeetingWriter::pending(const QString& id) const {
    const std::lock_guard<std::mutex> held(shared_->lock);
    if (!id.isEmpty())
        return shared_->pending.value(id, 0);
    int all = 0;
    for (const int n : std::as_const(shared_->pending))
        all += n;
    return all;
}

// The running meeting comes first, then the others in queue order, each once. Unlike pending, this
// leaves out writes that are done but not delivered.
QStringList MeetingWriter::waiting() const {
    const std::lock_guard<std::mutex> held(shared_->lock);
    QStringList ids;
    if (shared_->running)
        ids.append(*shared_->running);
    for (const Shared::Job& j : shared_->jobs)
        if (!ids.contains(j.id))
            ids.append(j.id);
    return ids;
}

// Must not be called without a bound from inside a Work for its own meeting, which would wait for
// itself.
bool MeetingWriter::settle(const QString& id, qint64 withinMs) {
    bool done = false;
    {
        std::unique_lock<std::mutex> held(shared_->lock);
        auto finished = [&] { return shared_->doneWith(id); };
        if (withinMs < 0) {
            shared_->changed.wait(held, finished);
            done = true;
        } else {
            // Gives the condition's value at the deadline, so a bound of 0 is a plain check.
            done = shared_->changed.wait_until(held, Steady::now() + std::chrono::milliseconds(withinMs), finished);
        }
    }
    // Called after the lock is released, since deliver takes it again. It runs the outcomes of
    // every meeting, on the calling thread, even when the wait timed out.
    deliver();
    return done;
}

void MeetingWriter::deliver() { Shared::deliver(shared_); }

}  // namespace velmo
