#include "archive/store/UnkeptMarks.h"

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

void UnkeptMarks::forget(const QString& id, std::optional<qint64> revision) const {
    KeepFolder(lasting_).forgetNotKept(id, revision);
    KeepFolder(forNow_, forNowOwn_).forgetNotKept(id, revision);
}

}  // namespace velmo
