#pragma once
// The files Velmo writes whole through a temporary file (the settings, the people file, a
// meeting's voice prints) may be left by a quit or a crash with a cut copy beside them:
// ".<name>.velmo-save-Xy12Zq34Ab56", written in full and never renamed (the disk held its
// sync past the quit), or torn. Such a copy may hold the newest state. Each such file
// carries its revision ("revision", one more at every write; a file of an earlier version
// without it counts as 0), and a launch settles the copies of each once, off the main
// thread: the newest whole copy that is newer than the file takes its place, the whole
// copies no newer than what stays go, and a torn one is set aside under a free name, never
// lost unsaid. Only copies of Velmo's own are weighed (UnfinishedWrites::isOwn), never one
// a writer still holds; every step is one log line.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmo::CutCopies {

// The key every such file holds its revision under.
inline constexpr char kRevisionKey[] = "revision";

// The revision of a whole file's bytes: its "revision", 0 when it has none. Nothing when
// the bytes are not a JSON object (a torn copy), or the revision is not a whole number.
std::optional<qint64> revisionOf(const QByteArray& bytes);

// A file a cut copy replaced: its path and what it now holds.
struct Taken {
    QString path;
    QByteArray bytes;
};

// Settles, in `folder` (not below it), the cut copies of each file whose name `ours`
// accepts. The files a copy replaced.
QList<Taken> settle(const QString& folder, const std::function<bool(const QString& target)>& ours);

}  // namespace velmo::CutCopies
