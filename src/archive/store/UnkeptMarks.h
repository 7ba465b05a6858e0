#pragma once
// The marks the end of a run leaves of the meetings whose newest state neither keep took
// (the keep's disk too slow or full, and the keep for now refusing it, or none): in the
// keep for now, on another file system and seldom slow, and in the lasting keep, which
// outlives a restart (KeepFolder::markNotKept). The next launch's settling (LaunchSettling)
// names each such meeting, unless the meetings folder, or a copy brought back, holds that
// state after all (a write the disk finished after the quit): then the mark has served,
// and goes.
// The marks are made on a thread of their own (`post`), never the main one nor behind a
// copy: the disk either keep is on may be the slow one.
#include <QList>
#include <QString>
#include <optional>

#include "archive/store/KeepFolder.h"

namespace velmo {

class MeetingWriter;

class UnkeptMarks {
public:
    // The lasting keep and the keep for now (either may be empty: none), as the meetings
    // library names them (`forNowOwn`: how many folders of the keep for now are Velmo's).
    UnkeptMarks(QString lasting, QString forNow, int forNowOwn);

    // Marks the meeting's state at `revision` as not kept, in every keep that takes the
    // mark (the keep for now first): on the calling thread.
    void mark(const QString& id, qint64 revision) const;
    // The same, handed to `thread` (the marks' own, which no copy holds up): the caller
    // waits for none of it. A copy that lands after all leaves a mark the next launch finds
    // served, and takes away without a word.
    void post(MeetingWriter& thread, const QString& id, qint64 revision) const;
    // Takes every mark of the meeting away, from both keeps.
    // With `revision`, only the marks of that revision.
    void forget(const QString& id, std::optional<qint64> revision = std::nullopt) const;

private:
    QString lasting_;
    QString forNow_;
    int forNowOwn_ = 2;
};

}  // namespace velmo
