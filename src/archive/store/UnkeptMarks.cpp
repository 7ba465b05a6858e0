#include "archive/store/UnkeptMarks.h"

#include <QMap>

#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingWriter.h"

namespace velmo {

UnkeptMarks::UnkeptMarks(QString lasting, QString forNow, int forNowOwn)
    : lasting_(std::move(lasting)), forNow_(std::move(forNow)), forNowOwn_(forNowOwn) {}

void UnkeptMarks::mark(const QString& id, qint64 revision) const {
    // Keeps of the mark's own: the keep's thread may be writing to its keeps meanwhile, and
    // a keep (KeepFolder) is one thread's.
    if (!forNow_.isEmpty())
        KeepFolder(forNow_, forNowOwn_).markNotKept(id, revision);
    if (!lasting_.isEmpty())
        KeepFolder(lasting_).markNotKept(id, revision);
}

void UnkeptMarks::post(MeetingWriter& thread, const QString& id, qint64 revision, std::function<bool()> unless) const {
    thread.post(
        id, MeetingWriter::Kind::whole,
        [marks = *this, id, revision, unless = std::move(unless)] {
            if (!unless || !unless())
                marks.mark(id, revision);
        },
        {});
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

void UnkeptMarks::forget(const QString& id) const {
    KeepFolder(lasting_).forgetNotKept(id);
    KeepFolder(forNow_, forNowOwn_).forgetNotKept(id);
}

bool UnkeptMarks::served(const KeepFolder::NotKept& mark, const SavedMeeting* listed) {
    return listed && listed->revision.value >= mark.revision;
}

}  // namespace velmo
