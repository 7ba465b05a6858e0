#pragma once
// The keeps as the keep's thread holds them: every job on that thread reads and changes
// this, one after the other, and the main thread learns of it only from their outcomes.
#include <QSet>
#include <QString>

#include "archive/store/KeepFolder.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/StoredMeeting.h"

namespace velmo {

struct MeetingKeeps {
    explicit MeetingKeeps(MeetingStore meetings) : store(std::move(meetings)) {}

    // The meetings folder, where the marks go.
    MeetingStore store;
    KeepFolder lasting;
    KeepFolder forNow;
    // The meetings only the keep for now holds, and those whose copy there holds lines
    // the meetings folder does not (their second mark).
    QSet<QString> keptForNow;
    QSet<QString> linesForNow;

    StoredMeeting::KeptState stateOf(const QString& id) const;

    // Whether one of the keeps holds the meeting now. `linesNotOnDisk`: its copy holds
    // lines, or a line's text, that its record and journal do not (as the main thread
    // knew when it was handed over).
    bool keep(const SavedMeeting& meeting, bool linesNotOnDisk);

    // The meeting stops being kept for now: its marks go.
    void dropMarks(const QString& id);

    // Puts an empty mark file on the disk itself, its name in its folder, as a journal's
    // first append is: an empty file is what a full disk still takes, and a mark a power
    // cut takes back tells the next launch nothing. 0, or the errno of what failed; a
    // folder that cannot be synced at all (a file system that syncs no folders) changes
    // nothing. The keeps' marks are made so, and the library's mark of a meeting that
    // ended unsaved.
    static int placeMark(const QString& path);
    static QString markFailure(int error);
};

}  // namespace velmo
