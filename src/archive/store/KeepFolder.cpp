#include "archive/store/KeepFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingStore.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/OwnFolder.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

QString keepFailure(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&e))
        return p->description;
    if (const auto* j = dynamic_cast<const json::JsonError*>(&e))
        return j->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

KeepFolder::KeepFolder(QString folder) : folder_(std::move(folder)) {}

bool KeepFolder::usable() const {
    if (folder_.isEmpty())
        return false;
    // What a link here points at (another folder of meetings, anything of the user's) is
    // never read, written or removed.
    const std::optional<QString> problem = OwnFolder::problem(folder_);
    if (problem && refused_ != *problem)
        Log::info(QStringLiteral("meeting keep refused: ") + *problem);
    refused_ = problem.value_or(QString());
    return !problem;
}

bool KeepFolder::keep(const SavedMeeting& meeting) {
    if (meeting.partlyOnDisk() || !usable())
        return false;
    const MeetingStore store(folder_);
    // A change at a time, as a running meeting's in the meetings folder: the whole copy is
    // written only when the journal cannot hold the change.
    if (const auto base = as_.constFind(meeting.id); base != as_.cend()) {
        if (const std::optional<QByteArray> entries = MeetingJournal::entries(*base, meeting)) {
            if (entries->isEmpty())
                return true;
            try {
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
        if (!kept_.contains(meeting.id))
            Log::info(QStringLiteral("meeting not kept either: ") + meeting.id + QStringLiteral(" (") + keepFailure(e) +
                      QLatin1Char(')'));
        return false;
    }
    // The copy holds all its journal did.
    if (store.removeJournal(meeting.id))
        journaled_.remove(meeting.id);
    as_.insert(meeting.id, meeting);
    if (!kept_.contains(meeting.id)) {
        Log::info(QStringLiteral("meeting kept until it can be written: ") + meeting.id + QStringLiteral(" in ") +
                  Paths::display(folder_));
        kept_.insert(meeting.id);
    }
    return true;
}

void KeepFolder::drop(const QString& id, bool any) {
    as_.remove(id);
    journaled_.remove(id);
    if ((kept_.remove(id) || any) && usable()) {
        const MeetingStore store(folder_);
        QFile::remove(store.jsonPath(id));
        store.removeJournal(id);
    }
}

void KeepFolder::dropAll() {
    kept_.clear();
    as_.clear();
    journaled_.clear();
    if (!usable())
        return;
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.json"), QStringLiteral("*.journal")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

QList<KeepFolder::Copy> KeepFolder::copies() const {
    if (!usable() || !QFileInfo(folder_).isDir())
        return {};
    const MeetingStore store(folder_);
    QList<Copy> out;
    for (SavedMeeting& meeting : store.loadAll()) {
        Copy copy{std::move(meeting), {}};
        copy.keptAt = QFileInfo(store.jsonPath(copy.meeting.id)).lastModified();
        if (QFileInfo::exists(store.journalPath(copy.meeting.id))) {
            if (const std::optional<MeetingStore::Fold> fold = store.readJournal(copy.meeting.id + QStringLiteral(".journal"))) {
                copy.meeting = fold->record;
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
    as_.insert(id, copy.meeting);
    if (QFileInfo::exists(MeetingStore(folder_).journalPath(id)))
        journaled_.insert(id);
}

}  // namespace velmo
