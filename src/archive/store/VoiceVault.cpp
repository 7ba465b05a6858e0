#include "archive/store/VoiceVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "archive/store/UnsavedWrites.h"
#include "archive/records/StoredJson.h"
#include "archive/presentation/Text.h"
#include "platform/BoundedFile.h"
#include "platform/CutCopies.h"
#include "platform/FileWriter.h"
#include "platform/Preferences.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"
#include "platform/UnfinishedWrites.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

const QString peopleName = QStringLiteral("people.json");

struct PeopleFile {
    qint64 created = 0;
    QList<Person> people;
    qint64 revision = 0;
};

// A file's revision: 0 in a file written before files carried one.
qint64 revisionIn(const QJsonObject& o) {
    const QString key = QLatin1String(CutCopies::kRevisionKey);
    return o.contains(key) ? json::requireInt(o, key) : 0;
}

PeopleFile decodePeople(const QByteArray& bytes) {
    const QJsonObject o = json::parseObject(bytes);
    PeopleFile f;
    f.created = json::requireInt(o, QStringLiteral("created"));
    f.revision = revisionIn(o);
    f.people = stored::readObjects<Person>(json::requireArray(o, QStringLiteral("people")), QStringLiteral("people"),
                                           Person::fromJson);
    return f;
}

VoiceVault::MeetingFile decodeMeetingFile(const QByteArray& bytes) {
    const QJsonObject o = json::parseObject(bytes);
    VoiceVault::MeetingFile f;
    f.revision = revisionIn(o);
    f.prints = stored::readObjects<MeetingPrint>(json::requireArray(o, QStringLiteral("prints")),
                                                 QStringLiteral("prints"), MeetingPrint::fromJson);
    const QJsonObject absorbed = json::requireObject(o, QStringLiteral("absorbed"));
    for (auto it = absorbed.begin(); it != absorbed.end(); ++it) {
        if (!it.value().isArray())
            throw json::JsonError(QStringLiteral("\"absorbed\" holds something other than lists"));
        QSet<QString> keys;
        for (const QJsonValue& v : it.value().toArray())
            keys.insert(json::toStringStrict(v, QStringLiteral("absorbed")));
        f.absorbed.insert(it.key(), keys);
    }
    return f;
}

QJsonObject encodeMeetingFile(const VoiceVault::MeetingFile& f) {
    QJsonObject absorbed;
    for (auto it = f.absorbed.begin(); it != f.absorbed.end(); ++it) {
        QStringList keys(it.value().begin(), it.value().end());
        keys.sort();
        absorbed.insert(it.key(), QJsonArray::fromStringList(keys));
    }
    return QJsonObject{{QStringLiteral("prints"), stored::writeObjects(f.prints)},
                       {QStringLiteral("absorbed"), absorbed},
                       {QLatin1String(CutCopies::kRevisionKey), double(f.revision)}};
}

// Far more than any number of people or speakers the vault could hold; a larger file is
// none the vault wrote.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// A file of the vault's folder, read only when it is a regular file within the limit: a
// FIFO or device in its place would hang the launch, a huge one exhaust memory, and a link
// would bring what it points at (another program's file, anything outside) into the people
// Velmo remembers. A file that is there but cannot be read gives nothing and a log line
// naming it.
std::optional<QByteArray> readBytes(const QString& path) {
    try {
        return BoundedFile::read(path, kMaxFileBytes, BoundedFile::Links::refuse);
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("people file skipped: ") + QFileInfo(path).fileName() + QStringLiteral(" (") +
                  BoundedFile::reason(e) + QLatin1Char(')'));
        return std::nullopt;
    }
}

// Whether the file at `path` is one the vault wrote: a regular file (not a link) whose
// content is what the vault writes there, the people file or a meeting's prints. A file of
// the user's own under the same name ("meetings/20260105-090000.json" of another program)
// is none, whatever its mode.
bool isVaultFile(const QString& path, bool people) {
    std::optional<QByteArray> bytes;
    try {
        bytes = BoundedFile::read(path, kMaxFileBytes, BoundedFile::Links::refuse);
    } catch (const PlatformError&) {
        return false;
    }
    if (!bytes)
        return false;
    try {
        if (people)
            decodePeople(*bytes);
        else
            decodeMeetingFile(*bytes);
        return true;
    } catch (const json::JsonError&) {
        return false;
    }
}

}  // namespace

VoiceVault::VoiceVault(QString root, std::function<bool()> enabled, QObject* parent, FileWriter* writer)
    : QObject(parent), root_(QDir::cleanPath(std::move(root))), enabled_(std::move(enabled)),
      writer_(writer ? writer : &FileWriter::shared()) {
    const QString path = root_ + QLatin1Char('/') + peopleName;
    if (const auto bytes = readBytes(path)) {
        try {
            const PeopleFile f = decodePeople(*bytes);
            people_ = f.people;
            created_ = f.created;
            revision_ = f.revision;
            return;
        } catch (const json::JsonError&) {
            Log::info(QStringLiteral("people file skipped: ") + peopleName);
        }
    }
    // A link is set aside as itself, dangling or not; what it points at is not touched.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        keepAside(path);
}

QString VoiceVault::standardRoot() { return Paths::peopleDir(); }

bool VoiceVault::enabledSetting() {
    return Preferences::flag(UserDefaults::standard(), Preferences::rememberPeople);
}

bool VoiceVault::isEnabled() const { return enabled_ ? enabled_() : enabledSetting(); }

QString VoiceVault::meetingFilePath(const QString& meetingId) const {
    return root_ + QStringLiteral("/meetings/") + meetingId + QStringLiteral(".json");
}

void VoiceVault::setPeople(QList<Person> people) {
    if (people == people_)
        return;
    people_ = std::move(people);
    emit peopleChanged();
}

void VoiceVault::keepAside(const QString& path) {
    // The name itself is moved, a link as a link (a copy in its place would read through
    // it), to a name that is free: a "people.json.bak" of the user's own stays as it is.
    if (const std::optional<QString> aside = SetAside::move(path, QStringLiteral(".bak")))
        Log::info(QStringLiteral("people file unreadable: kept as ") + QFileInfo(*aside).fileName());
    else
        Log::info(QStringLiteral("people file unreadable, not moved: %1 (%2)")
                      .arg(Paths::display(path), QString::fromLocal8Bit(std::strerror(errno))));
}

void VoiceVault::writeDocument(const QString& path, const QJsonObject& doc, bool quiet,
                               std::function<void(std::optional<int>)> then) {
    QByteArray bytes;
    try {
        bytes = json::encodeCompact(doc);
    } catch (const json::JsonError& e) {
        if (!quiet)
            Log::info(QStringLiteral("people write failed: ") + e.message());
        if (then)
            then(0);
        return;
    }
    // A link in the file's place is replaced, never written through: what it points at is
    // no file of the vault and stays as it was. Named once, by the write that replaces it: one already on its way does.
    const bool link = QFileInfo(path).isSymLink() &&
                      !writer_->pendingPaths().contains(QFileInfo(path).absoluteFilePath());
    writer_->write(path, bytes, BoundedFile::Links::refuse, this,
                   [path, quiet, link, then = std::move(then)](const FileWriter::Outcome& outcome) {
                       if (outcome.dropped)
                           return;  // its file was deleted meanwhile
                       if (!outcome.written()) {
                           if (!quiet)
                               Log::info(QStringLiteral("people write failed: ") + outcome.reason);
                           if (then)
                               then(outcome.error);
                           return;
                       }
                       if (link)
                           Log::info(QStringLiteral("people file was a link, replaced: ") + QFileInfo(path).fileName());
                       if (then)
                           then(std::nullopt);
                   });
}

void VoiceVault::writeMeetingFile(const QString& meetingId, const MeetingFile& given, bool retrying) {
    // Each write of a meeting's file one revision on from what it replaces (a retry is the
    // same write).
    MeetingFile file = given;
    if (!retrying)
        file.revision += 1;
    const quint64 write = ++writes_;
    writing_.insert(meetingId, {write, file});
    writeDocument(meetingFilePath(meetingId), encodeMeetingFile(file), retrying,
                  [this, meetingId, write, file](std::optional<int> error) {
                      const auto it = writing_.constFind(meetingId);
                      // A newer write of the file (or its deletion) decides what it holds.
                      if (it == writing_.cend() || it->first != write)
                          return;
                      writing_.erase(it);
                      if (error) {
                          // What could not be written stays here, whole, until a write succeeds.
                          const bool was = unsaved_.contains(meetingId);
                          unsaved_.insert(meetingId, file);
                          if (!was)
                              emit unsavedChanged();
                          emit writeFailed(meetingId, *error);
                          return;
                      }
                      if (unsaved_.remove(meetingId) > 0) {
                          Log::info(QStringLiteral("people file saved after all: ") + meetingId + QStringLiteral(".json"));
                          emit unsavedChanged();
                      }
                  });
}

bool VoiceVault::saveUnsaved() {
    UnsavedWrites::retryEach(unsaved_, [this](const QString& id, const MeetingFile& file) { writeMeetingFile(id, file, true); });
    return unsaved_.isEmpty();
}

void VoiceVault::forgetUnsaved(const std::function<bool(const QString&)>& which) {
    bool gone = false;
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        if (which(it.key())) {
            it = unsaved_.erase(it);
            gone = true;
        } else {
            ++it;
        }
    }
    if (gone)
        emit unsavedChanged();
}

void VoiceVault::writePeople() {
    QJsonArray people;
    for (const Person& p : people_)
        people.append(p.toJson());
    writeDocument(root_ + QLatin1Char('/') + peopleName,
                  QJsonObject{{QStringLiteral("created"), created_},
                              {QStringLiteral("people"), people},
                              {QLatin1String(CutCopies::kRevisionKey), double(++revision_)}},
                  false);
}

QString VoiceVault::peoplePath() const { return root_ + QLatin1Char('/') + peopleName; }

void VoiceVault::takeSettled(const QByteArray& bytes) {
    try {
        const PeopleFile f = decodePeople(bytes);
        created_ = f.created;
        revision_ = std::max(revision_, f.revision);
        setPeople(f.people);
    } catch (const json::JsonError& e) {
        Log::info(QStringLiteral("people file skipped: %1 (%2)").arg(peopleName, e.message()));
    }
}

void VoiceVault::removePath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    // A folder in a file's place is no file the vault wrote: it stays, with what it holds.
    if (info.isDir() && !info.isSymLink()) {
        Log::info(QStringLiteral("people delete failed: %1 is a folder").arg(Paths::display(path)));
        return;
    }
    // Nor is a file of another content under the name the vault gives its own.
    if (!isVaultFile(path, false)) {
        Log::info(QStringLiteral("people file left: %1 (not one the vault wrote)").arg(Paths::display(path)));
        return;
    }
    QFile file(path);
    if (file.remove())
        Log::info(QStringLiteral("people file removed: ") + Paths::display(path));
    else
        Log::info(QStringLiteral("people delete failed: ") + file.errorString());
}

std::optional<VoiceVault::MeetingFile> VoiceVault::meetingFile(const QString& meetingId) const {
    if (!SavedMeeting::isValidId(meetingId))
        return std::nullopt;
    // On its way to the disk, or kept here after a failed write: newer than the file.
    if (const auto writing = writing_.constFind(meetingId); writing != writing_.cend())
        return writing->second;
    if (const auto kept = unsaved_.constFind(meetingId); kept != unsaved_.cend())
        return *kept;
    const auto bytes = readBytes(meetingFilePath(meetingId));
    if (!bytes)
        return std::nullopt;
    try {
        return decodeMeetingFile(*bytes);
    } catch (const json::JsonError&) {
        Log::info(QStringLiteral("people file skipped: ") + meetingId + QStringLiteral(".json"));
        return std::nullopt;
    }
}

std::optional<QList<float>> VoiceVault::merge(const QList<std::pair<QList<float>, float>>& weighted) {
    QList<const std::pair<QList<float>, float>*> taken;
    for (const auto& pair : weighted)
        if (!pair.first.isEmpty() && pair.second > 0)
            taken.append(&pair);
    if (taken.isEmpty())
        return std::nullopt;
    const qsizetype d = taken.first()->first.size();
    QList<float> acc(d, 0.0f);
    for (const auto* pair : std::as_const(taken)) {
        if (pair->first.size() != d)
            continue;
        const float w = pair->second;
        for (qsizetype k = 0; k < d; ++k) {
            // The product is rounded to 32 bits before it is added (no fused multiply-add).
            const volatile float product = w * pair->first[k];
            acc[k] = acc[k] + product;
        }
    }
    float sum = 0;
    for (float x : std::as_const(acc)) {
        const volatile float square = x * x;
        sum = sum + square;
    }
    const float n = std::sqrt(sum);
    if (!(n > 0))
        return std::nullopt;
    for (float& x : acc)
        x = x / n;
    return acc;
}

VoiceVault::Named VoiceVault::rememberNamed(SavedMeeting meeting) {
    Named out;
    if (!isEnabled())
        return out;
    out.unlinked = meeting.unlink(people_);
    if (!meeting.voices)
        return out;
    const QList<VoiceEntry> voices = *meeting.voices;
    for (const VoiceEntry& entry : voices) {
        if (entry.same || out.unlinked.contains(entry.key) || !entry.name)
            continue;
        const std::optional<QString> person = remember(entry.key, *entry.name, entry.person, meeting);
        if (person && entry.person != person)
            out.linked.append(Link{entry.key, *entry.name, *person});
    }
    return out;
}

std::optional<QString> VoiceVault::remember(const QString& key, const QString& name,
                                            const std::optional<QString>& person, const SavedMeeting& meeting) {
    if (!isEnabled() || !SavedMeeting::isValidId(meeting.id))
        return std::nullopt;
    const MeetingFile file = meetingFile(meeting.id).value_or(MeetingFile{});
    const QString target = meeting.resolved(key);
    QList<MeetingPrint> group;
    for (const MeetingPrint& p : file.prints)
        if (meeting.resolved(p.key) == target)
            group.append(p);

    QList<Person> people = people_;
    qint64 created = created_;
    QString id;
    if (person) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < people.size(); ++i) {
            if (people.at(i).id == *person) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return std::nullopt;
        Person p = people.at(at);
        const QSet<QString> seen = file.absorbed.value(*person);
        QList<MeetingPrint> fresh;
        for (const MeetingPrint& print : group)
            if (!seen.contains(print.key))
                fresh.append(print);
        if (!file.absorbed.contains(*person))
            p.meetings += 1;
        QList<std::pair<QList<float>, float>> weighted{{p.vector, p.seconds}};
        float added = 0;
        for (const MeetingPrint& print : fresh) {
            weighted.append({print.vector, print.seconds});
            added += print.seconds;
        }
        if (const auto merged = merge(weighted))
            p.vector = *merged;
        p.seconds = p.seconds + added;
        if (!p.last.isValid() || meeting.start >= p.last)
            p.last = meeting.start;
        people[at] = p;
        id = *person;
    } else {
        const QString trimmed = text::trimWhite(name);
        if (trimmed.isEmpty())
            return std::nullopt;
        QList<std::pair<QList<float>, float>> weighted;
        float total = 0;
        for (const MeetingPrint& print : group) {
            weighted.append({print.vector, print.seconds});
            total += print.seconds;
        }
        const auto merged = merge(weighted);
        if (!merged)
            return std::nullopt;
        Person p;
        p.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        p.name = trimmed;
        p.vector = *merged;
        p.seconds = total;
        p.meetings = 1;
        p.last = meeting.start;
        p.color = static_cast<int>(created % 6);
        created += 1;
        people.append(p);
        id = p.id;
    }
    MeetingFile updated = file;
    QSet<QString>& absorbed = updated.absorbed[id];
    for (const MeetingPrint& print : group)
        absorbed.insert(print.key);
    writeMeetingFile(meeting.id, updated);
    created_ = created;
    setPeople(people);
    writePeople();
    return id;
}

void VoiceVault::keep(const QList<MeetingPrint>& prints, const QString& meetingId) {
    if (!isEnabled() || !SavedMeeting::isValidId(meetingId))
        return;
    const MeetingFile before = meetingFile(meetingId).value_or(MeetingFile{});
    MeetingFile f;
    f.absorbed = before.absorbed;
    f.revision = before.revision;
    f.prints = prints;
    writeMeetingFile(meetingId, f);
}

bool VoiceVault::hasPrints(const QString& meetingId) const {
    const auto f = meetingFile(meetingId);
    return f && !f->prints.isEmpty();
}

bool VoiceVault::hasStoredData() const {
    if (!people_.isEmpty() || !writing_.isEmpty())
        return true;
    QDir dir(root_ + QStringLiteral("/meetings"));
    if (!dir.exists())
        return false;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.endsWith(QLatin1String(".json")))
            return true;
    return false;
}

void VoiceVault::rename(const QString& personId, const QString& name) {
    const QString trimmed = text::trimWhite(name);
    if (trimmed.isEmpty())
        return;
    QList<Person> people = people_;
    for (Person& p : people) {
        if (p.id == personId) {
            p.name = trimmed;
            setPeople(people);
            writePeople();
            return;
        }
    }
}

void VoiceVault::forgetPerson(const QString& personId) {
    QList<Person> people = people_;
    people.removeIf([&](const Person& p) { return p.id == personId; });
    setPeople(people);
    writePeople();
}

void VoiceVault::forgetMeeting(const QString& meetingId) {
    if (!SavedMeeting::isValidId(meetingId))
        return;
    forgetUnsaved([&meetingId](const QString& id) { return id == meetingId; });
    writing_.remove(meetingId);
    writer_->drop(meetingFilePath(meetingId));
    removePath(meetingFilePath(meetingId));
}

void VoiceVault::forgetMeetings() {
    forgetUnsaved([](const QString&) { return true; });
    writing_.clear();
    writer_->drop(root_ + QStringLiteral("/meetings"));
    if (!removeOwnFiles(false))
        Log::info(QStringLiteral("people delete failed: ") +
                  QStringLiteral("could not delete %1").arg(Paths::display(root_ + QStringLiteral("/meetings"))));
}

bool VoiceVault::removeOwnFiles(bool people) {
    bool ok = true;
    auto remove = [&](const QDir& dir, const QString& name) {
        const QString path = dir.filePath(name);
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            Log::info(QStringLiteral("people file removed: ") + Paths::display(path));
        else if (errno != ENOENT)
            ok = false;
    };
    // A file the vault wrote (its name and what it holds: isVaultFile), or the temporary
    // file of a cut write of one (made by the writer alone: UnfinishedWrites::isOwn).
    // Anything else under those names is the user's and stays, said once.
    auto ours = [](const QDir& dir, const QString& name, const std::function<bool(const QString&)>& target, bool people) {
        if (const std::optional<QString> of = json::temporaryOf(name))
            return target(*of) && UnfinishedWrites::isOwn(AT_FDCWD, dir.filePath(name));
        if (!target(name))
            return false;
        if (isVaultFile(dir.filePath(name), people))
            return true;
        Log::info(QStringLiteral("people file left: %1 (not one the vault wrote)").arg(Paths::display(dir.filePath(name))));
        return false;
    };
    constexpr auto listing = QDir::Files | QDir::Hidden | QDir::System;
    const QDir meetings(root_ + QStringLiteral("/meetings"));
    const auto printFile = [](const QString& name) {
        return name.endsWith(QLatin1String(".json")) && SavedMeeting::isValidId(name.chopped(5));
    };
    for (const QString& name : meetings.entryList(listing, QDir::NoSort))
        if (ours(meetings, name, printFile, false))
            remove(meetings, name);
    // An empty folder loses nothing; one that still holds anything stays.
    if (meetings.exists())
        ::rmdir(QFile::encodeName(meetings.path()).constData());
    if (people) {
        const QDir root(root_);
        for (const QString& name : root.entryList(listing, QDir::NoSort))
            if (ours(root, name, [](const QString& n) { return n == peopleName; }, true))
                remove(root, name);
    }
    return ok;
}

bool VoiceVault::removeAll() {
    // No write on its way may bring back what is deleted.
    writing_.clear();
    writer_->drop(root_);
    if (!QFileInfo::exists(root_) || removeOwnFiles(true)) {
        forgetUnsaved([](const QString&) { return true; });
        created_ = 0;
        setPeople({});
        return true;
    }
    Log::info(QStringLiteral("people delete failed: ") +
              QStringLiteral("could not delete %1").arg(Paths::display(root_)));
    PeopleFile reloaded;
    if (const auto bytes = readBytes(root_ + QLatin1Char('/') + peopleName)) {
        try {
            reloaded = decodePeople(*bytes);
        } catch (const json::JsonError&) {
            Log::info(QStringLiteral("people file skipped: ") + peopleName);
            reloaded = PeopleFile{};
        }
    }
    created_ = reloaded.created;
    setPeople(reloaded.people);
    return false;
}

}  // namespace velmo
