#pragma once
// The writes of one meetings folder, made one after the other on a thread of their own:
// a disk that takes its time over a sync (a USB stick, a network home, a busy disk) then
// holds that thread, never the main one, which goes on drawing and answering.
//
// Journal entries handed over while the disk is busy with a write go to it together, in
// one write and one sync, once it is free (a group commit): on a disk whose syncs take
// seconds, a line then waits for at most the sync under way and its own, whatever the
// rate of lines, where one sync each fell further behind with every line.
//
// Writes are made in the order they were handed over, and each one's outcome comes back
// to the main thread in that order (`deliver`, queued there after each write). A meeting's
// journal entries are changes over what its record and journal held before them: once a
// write of a meeting fails, its later appends would leave a hole and are refused with that
// failure, until a whole record of it is written again.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class MeetingWriter {
public:
    // What a write did not do: the system's code (0 when the record could not be
    // encoded) and why, in English for the log.
    struct Failure {
        int code = 0;
        QString description;
    };
    // Runs on the writer's thread; throws what the store throws.
    using Work = std::function<void()>;
    // Runs on the main thread with the outcome: nothing when the write is done.
    using Done = std::function<void(const std::optional<Failure>&)>;
    enum class Kind {
        // A whole record: it stands alone, and once written the meeting's appends go on.
        whole,
        // Journal entries over what was written of the meeting before them.
        append,
        // A record written beside its journal, which stays: the appends go on over both
        // whether it is written or not.
        beside,
    };

    // Outcomes are delivered on the thread of `context` while it lives.
    explicit MeetingWriter(QObject* context);
    // Ends the writer as `end` does, unless it was ended before, and names in the log the
    // meetings whose writes were not done by then.
    ~MeetingWriter();
    MeetingWriter(const MeetingWriter&) = delete;
    MeetingWriter& operator=(const MeetingWriter&) = delete;

    void post(const QString& id, Kind kind, Work work, Done done);
    // Journal entries of a meeting (an append): when the writer takes them, the entries of
    // the same meeting handed over right after them and not begun yet go with them, in
    // order, into one call of the first one's `write` (which syncs once); each one's `done`
    // is told the outcome of that call.
    using Append = std::function<void(const QByteArray& entries)>;
    void postAppend(const QString& id, QByteArray entries, Append write, Done done);

    // The writes of the meeting (of any, without an identifier) not delivered yet.
    int pending(const QString& id = {}) const;
    // The meetings with writes not done yet.
    QStringList waiting() const;
    // Waits until every write of the meeting (of all, without an identifier) is done, up to
    // `withinMs` (no bound when negative), then delivers the outcomes that came back; true
    // when none of them is left to do.
    bool settle(const QString& id = {}, qint64 withinMs = -1);
    // Runs the outcomes that came back, in order.
    void deliver();

    // The end of the writer: no outcome is delivered any more, and the writes handed over
    // are waited for up to `kEndWaitMs`. What a disk holds past that is still written while
    // the process lives, and lost with it: the meetings whose writes are not done then
    // come back, each with how many of its writes are left, for their owner to say so and
    // keep elsewhere what it can. Once only; later calls return nothing.
    struct Left {
        QString id;
        int writes = 0;
        bool operator==(const Left&) const = default;
    };
    QList<Left> end();
    static constexpr int kEndWaitMs = 1'000;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace velmo
