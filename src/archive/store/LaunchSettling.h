#pragma once
// What a quit or a crash left of the meetings, settled once at the launch, by this one
// object: it sees every copy of every meeting (its record in the meetings folder and the
// cut copies of that record's writes; in each keep, the lasting one and the one for now,
// its copy with its journal folded in and the cut copies of that copy's writes) and the
// marks (deletions to finish "<id>.removed", states no keep took "<id>.<rev>.not-kept",
// copies only the keep for now held "<id>.kept-for-now" and "<id>.lines-for-now"), decides
// for each meeting with one pure function (CopyWeighing::decide), and only then acts: the
// newest whole cut copy takes its folder's place, the cut copies holding no newer state go,
// a cut copy left beside a copy that cannot be read, newer than what is taken, is marked as
// not kept (so that this launch and the next name its meeting), and the marks that have
// served go. What it hands back the library lists and brings back: the records a cut copy
// replaced, the keeps' copies, the deletions to finish, and the meetings to name.
// Only files of Velmo's own form are ever removed (MeetingStore::cuts), and a copy in its
// place never here. The other files Velmo writes whole beside the meetings (the settings,
// the people file, the meetings' voice prints) are settled in the same run, each by its
// own revision (CutCopies). It reads and removes files: the library runs it on the keeps' thread,
// never the main one, and takes its result there.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

#include "archive/store/CopyWeighing.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/MeetingStore.h"
#include "platform/CutCopies.h"

namespace velmo {

class LaunchSettling {
public:
    // The meetings folder, the lasting keep and the keep for now (either keep may be empty:
    // none), as the meetings library names them (`forNowOwn`: how many folders of the keep
    // for now are Velmo's).
    LaunchSettling(MeetingStore meetings, QString lasting, QString forNow, int forNowOwn);

    // A folder of files Velmo writes whole, and which of its names are such files.
    struct WholeFiles {
        QString folder;
        std::function<bool(const QString& name)> ours;
    };
    // The folders whose files' cut copies this settling weighs too.
    void setWholeFiles(QList<WholeFiles> folders) { wholeFiles_ = std::move(folders); }

    // What the marks of a meeting come to, as decided.
    struct Marked {
        CopyWeighing::ForNowMark forNowMark = CopyWeighing::ForNowMark::none;
        CopyWeighing::ForNow forNow = CopyWeighing::ForNow::none;
        // Its newest state known (a mark's, or a cut copy's that could not be taken), newer
        // than what the meeting takes: the launch names it.
        std::optional<qint64> notKept;
        bool operator==(const Marked&) const = default;
    };
    struct Settled {
        // What each keep holds once its cut copies are settled: [0] the lasting keep, [1]
        // the keep for now. The meetings this run holds newer are left out.
        QList<KeepFolder::Copy> copies[2];
        // The records a cut copy of theirs replaced in the meetings folder, read as the list
        // holds them (their lines left in their files).
        QList<SavedMeeting> records;
        // The deletions the last run's disk had not taken, in identifier order.
        QStringList removals;
        // The meetings with marks still to be named (the ones that have served are gone).
        QHash<QString, Marked> marks;
        // The meetings folder's names once settled, for the recovery that follows (its
        // journals, its marks): listed here, off the main thread.
        std::optional<QStringList> names;
        // The whole files a cut copy replaced, with what they now hold.
        QList<CutCopies::Taken> files;
    };
    // `thisRuns`: the meetings this run holds newer than any copy (a record unsaved here,
    // a write or a copy of it under way): their copies, cut copies and marks are left alone.
    // A stop request ends it between two meetings.
    Settled settle(const QSet<QString>& thisRuns, std::stop_token stop = {});

private:
    MeetingStore meetings_;
    QString lasting_;
    QString forNow_;
    int forNowOwn_ = 2;
    QList<WholeFiles> wholeFiles_;
};

}  // namespace velmo
