#pragma once
// A folder outside the meetings folder that keeps copies of the records the meetings folder
// refuses (a disk turned read-only or full), laid out as the meetings folder is: the copy in
// "<id>.json", and what changed since in "<id>.journal" (MeetingJournal), appended as each
// change happens, so that a crash loses none of it. The folder is Velmo's own, and so are
// the folders right above it that Velmo names (`own` of them, the folder included): each is
// opened from its parent's descriptor without following a link and checked on what was
// opened (OwnFolder), and every file in the keep is read, written, renamed and removed
// through that descriptor. When one of them is a link (or no folder, or another account's),
// nothing in the keep is read, written or removed, and the log says why; a link swapped in
// after the check is never followed. One thread at a time: the meetings library keeps its
// keeps on a thread of their own (a failing disk is often a slow one), and reads the copies
// back through a keep of its own.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingStore.h"
#include "platform/OwnFolder.h"

namespace velmo {

class KeepFolder {
public:
    KeepFolder() = default;
    // `own`: how many folders, from `folder` up, are Velmo's own ("kept-meetings/<hash>": 2).
    explicit KeepFolder(QString folder, int own = 2);

    const QString& folder() const { return folder_; }
    bool isSet() const { return !folder_.isEmpty(); }

    // Keeps `meeting`: what changed since its last copy goes to the copy's journal, or the
    // whole record is copied when the journal cannot hold the change (or there is no copy
    // yet). Whether the keep holds it now; a failure is logged once per meeting.
    bool keep(const SavedMeeting& meeting);
    // Whether this keep holds a copy of the meeting put (or taken back) by this run.
    bool holds(const QString& id) const { return kept_.contains(id); }
    // Removes the meeting's copy and journal (only one this run holds, unless `any`: the
    // meeting is deleted, and its marks of changes not kept go too).
    void drop(const QString& id, bool any = false);
    // Removes every copy and journal, and every mark.
    void dropAll();

    // A deletion of the meeting the meetings folder had not taken when the process ended
    // (its disk slow): an empty "<id>.removed" here, which the next launch finishes rather
    // than bring the meeting back. Whether the keep holds the mark now.
    bool markRemoved(const QString& id);
    // The meetings so marked, and the mark of one whose deletion is done, taken away.
    QStringList removals() const;
    void forgetRemoval(const QString& id);

    // The newest state of a meeting, at `revision`, that no keep took when the process
    // ended (its disk slow or full): an empty "<id>.<revision>.not-kept" here, so that the
    // next launch names the meeting unless the meetings folder took that state after all.
    // The revision is in the name, as an empty file is what a full disk still takes.
    // Whether the keep holds the mark now.
    // Without `synced` the mark is only made, not waited for on the disk: what a process
    // that ends at once leaves all the same (a later call with it syncs the same mark).
    bool markNotKept(const QString& id, qint64 revision, bool synced = true);
    struct NotKept {
        QString id;
        qint64 revision = 0;
        bool operator==(const NotKept&) const = default;
    };
    // The meetings so marked, each with the highest revision marked, by identifier; and
    // every mark of one taken away.
    QList<NotKept> notKept() const;
    // With `revision`, only the mark of that revision.
    void forgetNotKept(const QString& id, std::optional<qint64> revision = std::nullopt);

    struct Copy {
        SavedMeeting meeting;
        QDateTime keptAt;   // its last change
    };
    // Every copy, with its journal folded in (in memory: the keep may refuse writes too).
    // The cut copies beside them are left as they are: the launch's settling weighs them
    // with every other copy of their meeting (LaunchSettling).
    QList<Copy> copies() const;
    // The cut copies of the keep's copies (writes a quit or a crash cut off), each with the
    // revision it holds whole; whether a copy of the meeting is in its place; and the cut
    // copy taking that place (its journal removed first) or removed: false when it stays.
    QList<MeetingStore::Cut> cuts() const;
    bool hasCopy(const QString& id) const;
    bool takeCut(const MeetingStore::Cut& cut);
    bool removeCut(const MeetingStore::Cut& cut);
    // Takes a copy read back as held: later changes go to its journal.
    void adopt(const Copy& copy);

private:
    // The keep, opened and checked; null when it may not be used (logged once) or, with
    // Missing::leave, does not exist.
    std::shared_ptr<const OwnFolder> open(OwnFolder::Missing missing) const;
    // A keep in the place every account shares (the memory file system) is closed to others.
    static OwnFolder::Closed closedIn(const QString& folder);
    // Puts the empty mark `name` on the disk, the file synced and then its folder. False
    // with `failure` saying why (for the log), or left empty when the keep may not be used
    // (logged once).
    bool placeMark(const QString& name, QString* failure, bool synced = true);

    QString folder_;
    int own_ = 2;
    QSet<QString> kept_;
    // What each copy and its journal hold, and the copies whose journal this run began.
    QHash<QString, SavedMeeting> as_;
    QSet<QString> journaled_;
    mutable QString refused_;
};

}  // namespace velmo
