/*
 * Stores, marks, reads back and removes meetings in a fallback folder. File work starts with
 * open(), which checks the folder anew at each call; on null the callers report failure or come
 * back empty. Three tables in memory steer keep(): as_ is the base a new change is measured
 * against, journaled_ tells whether a journal was begun, and kept_ names the copies this run
 * answers for. Copies left by an earlier run enter these tables only through adopt(), after
 * copies() has read them.
 */
#include "archive/store/KeepFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingStore.h"
#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/OwnFolder.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

// The two known error types carry their own text and are tried first; what() serves for the rest.
QString keepFailure(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&e))
        return p->description;
    if (const auto* j = dynamic_cast<const json::JsonError*>(&e))
        return j->message();
    return QString::fromLocal8Bit(e.what());
}

const QString kRemoved = QStringLiteral(".removed");
const QString kNotKeptMark = QStringLiteral(".not-kept");

// The meeting and revision a name of the form "<id>.<revision>.not-kept" marks: the
// identifier's own form and a revision in decimal without a leading zero, nothing else.
std::optional<KeepFolder::NotKept> notKeptMark(const QString& name) {
    if (!name.endsWith(kNotKeptMark))
        return std::nullopt;
    const QString stem = name.chopped(kNotKeptMark.size());
    // The last dot parts the revision from the identifier.
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString id = stem.left(dot);
    const QString digits = stem.mid(dot + 1);
    // At most 18 digits, so toLongLong() cannot overflow: 999999999999999999 is below the qint64
    // limit of about 9.22e18. A form such as "007" is refused, which leaves each revision a single
    // spelling.
    static const QRegularExpression form(QStringLiteral("\\A(0|[1-9][0-9]{0,17})\\z"));
    if (!SavedMeeting::isValidId(id) || !form.match(digits).hasMatch())
        return std::nullopt;
    return KeepFolder::NotKept{id, digits.toLongLong()};
}

}  // namespace

KeepFolder::KeepFolder(QString folder, int own) : folder_(std::move(folder)), own_(own) {}

OwnFolder::Closed KeepFolder::closedIn(const QString& folder) {
    return Paths::inPrivateMemory(folder) ? OwnFolder::Closed::toOthers : OwnFolder::Closed::no;
}

std::shared_ptr<const OwnFolder> KeepFolder::open(OwnFolder::Missing missing) const {
    // A keep made without a folder ends here, so its file operations do nothing and log nothing.
    if (folder_.isEmpty())
        return nullptr;
    // What a link here points at (another folder of meetings, anything of the user's) is
    // never read, written or removed: the folder is reached only through what was checked.
    QString problem;
    std::optional<OwnFolder> folder = OwnFolder::open(folder_, own_, missing, &problem, closedIn(folder_));
    // A keep in the session's runtime folder that is no folder (a plain file in its place)
    // lies in the private folder on the memory file system instead: what no other keep
    // could take is never dropped for want of a place.
    if (!folder) {
        // An empty path means there is no substitute for this folder, and the first refusal
        // stands.
        if (const QString instead = Paths::runtimeInstead(folder_); !instead.isEmpty()) {
            QString also;
            folder = OwnFolder::open(instead, own_, missing, &also, closedIn(instead));
            if (!also.isEmpty())
                problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) + also;
            else if (folder || missing == OwnFolder::Missing::leave)
                problem.clear();
        }
    }
    // A refusal is logged when its reason differs from the last one. Since refused_ is overwritten
    // after each try, even with an empty text, the same refusal is logged again if the folder was
    // usable in between.
    if (!problem.isEmpty() && refused_ != problem)
        Log::info(QStringLiteral("meeting keep refused: ") + problem);
    refused_ = problem;
    if (!folder)
        return nullptr;
    return std::make_shared<const OwnFolder>(std::move(*folder));
}

bool KeepFolder::keep(const SavedMeeting& meeting) {
    // Refused before the folder or a table is touched, so an earlier copy and its base stay as
    // they were.
    if (meeting.partlyOnDisk())
        return false;
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::make);
    if (!folder)
        return false;
    const MeetingStore store(folder);
    // A change at a time, as a running meeting's in the meetings folder: the whole copy is
    // written only when the journal cannot hold the change.
    if (const auto base = as_.constFind(meeting.id); base != as_.cend()) {
        // No value means the journal cannot hold the change, and the whole copy is written further
        // down. An empty value means nothing differs from the base, so the keep holds this state
        // already.
        if (const std::optional<QByteArray> entries = MeetingJournal::entries(*base, meeting)) {
            if (entries->isEmpty())
                return true;
            try {
                // The last argument is true while no journal is known for this copy. The tables
                // move on only after the append has succeeded; a failed one leaves the old base
                // and falls through to the whole write.
                store.appendJournal(meeting.id, *entries, !journaled_.contains(meeting.id));
                journaled_.insert(meeting.id);
                as_.insert(meeting.id, meeting);
                return true;
            } catch (const PlatformError& e) {
                Log::info(QStringLiteral("kept meeting journal write failed: ") + e.description);
            }
        }
    }
    try {
        store.write(meeting);
    } catch (const std::exception& e) {
        // The log is spared once this run holds a copy; the older copy then stays the base, as no
        // table has changed.
        if (!kept_.contains(meeting.id))
            Log::info(QStringLiteral("meeting not kept either: ") + meeting.id + QStringLiteral(" (") + keepFailure(e) +
                      QLatin1Char(')'));
        return false;
    }
    // The copy holds all its journal did.
    if (store.removeJournal(meeting.id))
        journaled_.remove(meeting.id);
    // The next change is measured against this whole copy. If the old journal could not be
    // removed, journaled_ still names the meeting, so the next append is not announced as the
    // journal's first.
    as_.insert(meeting.id, meeting);
    if (!kept_.contains(meeting.id)) {
        Log::info(QStringLiteral("meeting kept until it can be written: ") + meeting.id + QStringLiteral(" in ") +
                  Paths::display(folder_));
        kept_.insert(meeting.id);
    }
    return true;
}

void KeepFolder::drop(const QString& id, bool any) {
    // Without a base, a later keep() of this meeting has to write the whole copy again.
    as_.remove(id);
    journaled_.remove(id);
    // The removal from kept_ stands first so that it also happens when `any` is true. Without
    // `any`, a copy from an earlier run that was not adopted stays on the disk.
    if (kept_.remove(id) || any) {
        if (const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave)) {
            folder->remove(id + QStringLiteral(".json"));
            MeetingStore(folder).removeJournal(id);
        }
    }
    // Only the marks of unkept changes go here; a ".removed" mark stays until forgetRemoval().
    if (any)
        forgetNotKept(id);
}

void KeepFolder::dropAll() {
    // The tables are emptied before the folder is opened, so holds() answers false afterwards even
    // when the files could not be reached.
    kept_.clear();
    as_.clear();
    journaled_.clear();
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return;
    // A meeting's copy, journal and marks, by the names the keep gives them; nothing else.
    auto ours = [](const QString& name) {
        for (const QString& suffix : {QStringLiteral(".json"), QStringLiteral(".journal"), kRemoved})
            if (name.endsWith(suffix) && SavedMeeting::isValidId(name.chopped(suffix.size())))
                return true;
        return notKeptMark(name).has_value();
    };
    for (const QString& name : folder->names())
        if (ours(name))
            folder->remove(name);
}

bool KeepFolder::placeMark(const QString& name, QString* failure, bool synced) {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::make);
    if (!folder)
        return false;
    // An existing mark is simply opened again, which lets a later synced call sync a mark made
    // without waiting. O_NOFOLLOW makes a link under this name fail, and O_NONBLOCK keeps a pipe
    // there from hanging the call.
    const int fd = ::openat(folder->descriptor(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!synced) {
        ::close(fd);
        return true;
    }
    int error = DiskSync::data(fd);
    ::close(fd);
    // A new name survives a crash only once its folder is synced too. The folder's turn comes only
    // if the file's sync succeeded, so the first error is the one reported.
    if (error == 0)
        error = DiskSync::folder(folder->descriptor());
    // The mark is not taken away here: false means it is not known to have reached the disk, not
    // that it is absent.
    if (error != 0) {
        *failure = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    return true;
}

bool KeepFolder::markRemoved(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        return false;
    QString failure;
    if (!placeMark(id + kRemoved, &failure)) {
        // An empty reason means open() refused the folder, which has its own log line.
        if (!failure.isEmpty())
            Log::info(QStringLiteral("meeting deletion not kept: ") + id + QStringLiteral(" (") + failure + QLatin1Char(')'));
        return false;
    }
    Log::info(QStringLiteral("meeting deletion kept for the next launch: ") + id + QStringLiteral(" in ") +
              Paths::display(folder_));
    return true;
}

QStringList KeepFolder::removals() const {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return {};
    QStringList ids;
    for (const QString& name : folder->names())
        if (name.endsWith(kRemoved) && SavedMeeting::isValidId(name.chopped(kRemoved.size())))
            ids.append(name.chopped(kRemoved.size()));
    ids.sort();
    return ids;
}

void KeepFolder::forgetRemoval(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        return;
    if (const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave))
        folder->remove(id + kRemoved);
}

bool KeepFolder::markNotKept(const QString& id, qint64 revision, bool synced) {
    if (!SavedMeeting::isValidId(id) || revision < 0)
        return false;
    QString failure;
    // For revision 12 the name ends in ".12.not-kept", the form notKeptMark() reads back. A mark
    // of another revision stays beside it.
    const bool placed = placeMark(id + QLatin1Char('.') + QString::number(revision) + kNotKeptMark, &failure, synced);
    // An unsynced call adds no line about the mark, whether it was made or not.
    if (!synced)
        return placed;
    if (!placed) {
        Log::info(QStringLiteral("meeting's unkept changes not marked either: %1 (revision %2%3)")
                      .arg(id)
                      .arg(revision)
                      .arg(failure.isEmpty() ? QString() : QStringLiteral(", ") + failure));
        return false;
    }
    Log::info(QStringLiteral("meeting's unkept changes marked for the next launch: %1 (revision %2) in %3")
                  .arg(id)
                  .arg(revision)
                  .arg(Paths::display(folder_)));
    return true;
}

QList<KeepFolder::NotKept> KeepFolder::notKept() const {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return {};
    // Marks of revisions 3 and 12 for one meeting give 12, compared as numbers and not as text.
    // The map's key order makes the result sorted by identifier.
    QMap<QString, qint64> highest;
    for (const QString& name : folder->names())
        if (const std::optional<NotKept> mark = notKeptMark(name)) {
            const auto it = highest.constFind(mark->id);
            if (it == highest.cend() || *it < mark->revision)
                highest.insert(mark->id, mark->revision);
        }
    QList<NotKept> out;
    for (auto it = highest.cbegin(); it != highest.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

void KeepFolder::forgetNotKept(const QString& id, std::optional<qint64> revision) {
    if (!SavedMeeting::isValidId(id))
        return;
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return;
    // The parsed identifier is compared whole, so a meeting whose identifier only begins alike
    // keeps its marks.
    for (const QString& name : folder->names())
        if (const std::optional<NotKept> mark = notKeptMark(name); mark && mark->id == id && (!revision || mark->revision == *revision))
            folder->remove(name);
}

QList<KeepFolder::Copy> KeepFolder::copies() const {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return {};
    const MeetingStore store(folder);
    QList<Copy> out;
    for (SavedMeeting& meeting : store.loadAll(SavedMeeting::Words::read)) {
        Copy copy{std::move(meeting), {}};
        copy.keptAt = folder->modified(copy.meeting.id + QStringLiteral(".json"));
        if (folder->has(copy.meeting.id + QStringLiteral(".journal"))) {
            // When the journal cannot be read, the copy is still returned as its ".json" holds it,
            // with that file's time.
            if (const std::optional<MeetingStore::Fold> fold = store.readJournal(copy.meeting.id + QStringLiteral(".journal"))) {
                copy.meeting = fold->record;
                // The later of the two times counts, since the last change may be in either file.
                copy.keptAt = std::max(copy.keptAt, fold->journalModified);
            }
        }
        out.append(std::move(copy));
    }
    return out;
}

void KeepFolder::adopt(const Copy& copy) {
    const QString& id = copy.meeting.id;
    kept_.insert(id);
    // The base must match what the disk holds, copy and journal together, as copies() returns it;
    // otherwise keep() would append a difference from a state that is not there.
    as_.insert(id, copy.meeting);
    // An existing journal is noted so that the next append continues it instead of beginning one.
    if (const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
        folder && folder->has(id + QStringLiteral(".journal")))
        journaled_.insert(id);
}

QList<MeetingStore::Cut> KeepFolder::cuts() const {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    if (!folder)
        return {};
    return MeetingStore(folder).cuts();
}

// Looks only for the name, not at the content. LaunchSettling relies on this to notice a copy that
// copies() could not read.
bool KeepFolder::hasCopy(const QString& id) const {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    return folder && folder->has(id + QStringLiteral(".json"));
}

// The tables are not touched and copies read earlier are out of date afterwards, so copies() has
// to be called again, as LaunchSettling does.
bool KeepFolder::takeCut(const MeetingStore::Cut& cut) {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    return folder && MeetingStore(folder).takeCut(cut, true);
}

// Also false when the folder cannot be opened, in which case the cut copy has not been touched.
bool KeepFolder::removeCut(const MeetingStore::Cut& cut) {
    const std::shared_ptr<const OwnFolder> folder = open(OwnFolder::Missing::leave);
    return folder && MeetingStore(folder).removeCut(cut);
}

}  // namespace velmo
