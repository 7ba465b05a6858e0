#pragma once
// What a quit or a crash left of the meetings, settled once at the launch, in one place: it
// sees every copy of every meeting (what the meetings folder lists of it, and in each keep,
// the lasting one and the one for now, its copy with its journal folded in and the cut
// copies of that copy's writes), weighs them by revision (CopyWeighing), and only then
// acts: the newest whole cut copy takes its keep's place, and the cut copies holding no
// newer state go. A cut copy left beside a copy that cannot be read, newer than what is
// taken, is marked as not kept (KeepFolder::markNotKept), so that the launch names its
// meeting as it names the states no keep took. The meetings folder's own cut copies are
// weighed the same way (MeetingStore::settle) as its list is read, before anything is
// listed. What it hands back the library brings back: the copies newer than what is
// listed, the deletions to finish.
// Only files of Velmo's own form are ever removed (MeetingStore::cuts), and a copy in its
// place never here. On the calling thread, through keeps of its own.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "archive/store/KeepFolder.h"

namespace velmo {

class LaunchSettling {
public:
    // The lasting keep and the keep for now (either may be empty: none), as the meetings
    // library names them (`forNowOwn`: how many folders of the keep for now are Velmo's).
    LaunchSettling(QString lasting, QString forNow, int forNowOwn);

    struct Settled {
        // What each keep holds once its cut copies are settled: [0] the lasting keep, [1]
        // the keep for now. The meetings this run holds newer are left out.
        QList<KeepFolder::Copy> copies[2];
        // The deletions the last run's disk had not taken, in identifier order.
        QStringList removals;
    };
    // `listed`: the revision of what the meetings folder lists of a meeting (none when it
    // lists nothing of it). `thisRuns`: a meeting this run holds newer than any copy (a
    // record unsaved here, a copy or a drop of it on the keep's thread): its copies and cut
    // copies are left alone.
    Settled settle(const std::function<std::optional<qint64>(const QString& id)>& listed,
                   const std::function<bool(const QString& id)>& thisRuns);

private:
    QString lasting_;
    QString forNow_;
    int forNowOwn_ = 2;
};

}  // namespace velmo
