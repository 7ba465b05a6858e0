#include "archive/store/UnkeptMarks.h"

#include <QMap>

#include "archive/records/SavedMeeting.h"
#include "archive/store/CopyWeighing.h"
#include "archive/store/MeetingWriter.h"

namespace velmo {

UnkeptMarks::UnkeptMarks(QString lasting, QString forNow, int forNowOwn)
    : lasting_(std::move(lasting)), forNow_(std::move(forNow)), forNowOwn_(forNowOwn) {}

void UnkeptMarks::mark(const QString& id, qint64 revision) const {
    // Keeps of the mark's own: the keep's thread may be writing to its keeps meanwhile, and
    // a keep (KeepFolder) is one thread's. Both marks are made before either is synced: a
    // slow disk under one keep holds its sync, never the other keep's mark, and a process
    // that ends meanwhile leaves both.
    QList<KeepFolder> keeps;
    if (!forNow_.isEmpty())
        keeps.append(KeepFolder(forNow_, forNowOwn_));
    if (!lasting_.isEmpty())
        keeps.append(KeepFolder(lasting_));
    for (KeepFolder& keep : keeps)
        keep.markNotKept(id, revision, false);
    for (KeepFolder& keep : keeps)
        keep.markNotKept(id, revision);
}

void UnkeptMarks::post(MeetingWriter& thread, const QString& id, qint64 revision) const {
    thread.post(id, MeetingWriter::Kind::whole, [marks = *this, id, revision] { marks.mark(id, revision); }, {});
}

QList<KeepFolder::NotKept> UnkeptMarks::read() const {
    QMap<QString, qint64> highest;
    for (const KeepFolder& keep : {KeepFolder(lasting_), KeepFolder(forNow_, forNowOwn_)})
        for (const KeepFolder::NotKept& mark : keep.notKept())
            if (const auto it = highest.constFind(mark.id); it == highest.cend() || *it < mark.revision)
                highest.insert(mark.id, mark.revision);
    QList<KeepFolder::NotKept> out;
    for (auto it = highest.cbegin(); it != highest.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

void UnkeptMarks::forget(const QString& id, std::optional<qint64> revision) const {
    KeepFolder(lasting_).forgetNotKept(id, revision);
    KeepFolder(forNow_, forNowOwn_).forgetNotKept(id, revision);
}

bool UnkeptMarks::served(const KeepFolder::NotKept& mark, const SavedMeeting* listed) {
    // The launch's weighing: what is listed is what the meeting took of all its copies.
    QList<CopyWeighing::Copy> copies;
    if (listed)
        copies.append({CopyWeighing::Place::record, listed->revision.value});
    return !CopyWeighing::decide(copies, mark.revision).named;
}

}  // namespace velmo
