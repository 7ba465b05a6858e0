#pragma once
// Whole files written on a thread of their own. A synced write waits for the disk (two
// seconds and more on a slow or failing one); the main thread hands the writer the file's
// new bytes and goes on, keeping what it wrote in memory as the truth the disk follows.
// Writes run one at a time, in the order they were asked for. A file asked for again before
// its earlier write began is written once, with its newest bytes, in the later place: what
// reaches the disk is always what writing every asked-for version in turn would leave. Each
// write is json::writeFileAtomic (synced before it counts as written, the old file left
// whole when it fails) unless the file has a rule of its own, which then runs on the
// writer's thread in its place. The outcome comes back on the thread that owns the writer.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/BoundedFile.h"

namespace velmo {

class FileWriter : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        int error = 0;    // 0 when the bytes (or newer ones) are on the disk, else the errno
        QString reason;   // the failure as the system words it, empty when written
        bool dropped = false;  // taken back by drop() before it counted as written
        bool written() const { return error == 0 && !dropped; }
    };
    using Done = std::function<void(const Outcome&)>;
    // A file's own way of putting `bytes` on the disk, run on the writer's thread; it throws
    // PlatformError (or another exception) when they are not there. For a file whose rule of
    // what counts as written is not json::writeFileAtomic's: a document that keeps its mode,
    // a file merged with what it holds.
    using Method = std::function<void(const QString& path, const QByteArray& bytes)>;

    explicit FileWriter(QObject* parent = nullptr);
    // Begins no other write; one under way finishes on its own, unwaited.
    ~FileWriter() override;

    // The process's writer, for every file Velmo keeps outside the meeting library.
    static FileWriter& shared();

    // Queues `bytes` as the whole of `path`. `done`, when given, is called once on the
    // writer's thread with the outcome, unless `context` is gone by then; a write replaced
    // by a newer one of the same file is told the newer one's outcome.
    void write(const QString& path, const QByteArray& bytes, BoundedFile::Links links = BoundedFile::Links::follow,
               QObject* context = nullptr, Done done = {});
    // The same, the file written by `method` (a later write of the file, by its own).
    void write(const QString& path, const QByteArray& bytes, Method method, QObject* context = nullptr,
               Done done = {});

    // Takes back every write of `path` or of a file under it not yet begun (told `dropped`)
    // and, when one is under way, removes what it puts there once it lands: for a file or
    // folder about to be deleted, which no queued write may bring back.
    void drop(const QString& path);

    // Writes queued or under way.
    int pending() const;
    // The files of those writes, the one under way first: what the disk will hold once they
    // land. One taken back by drop() is not among them.
    QStringList pendingPaths() const;

    // Waits at most `withinMs` for every queued write, tells the outcomes that came, and
    // names in the log the files it gave up on. True when nothing is left.
    bool flush(int withinMs);

    // Begins no other write: for the process's end, once a flush gave up, so that nothing
    // starts while the process's libraries are torn down. Queued writes are left unwritten.
    void stop();

private:
    struct State;
    void deliver();
    void enqueue(const QString& path, const QByteArray& bytes, BoundedFile::Links links, Method method,
                 QObject* context, Done done);

    std::shared_ptr<State> state_;
};

}  // namespace velmo
