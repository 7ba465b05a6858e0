#pragma once
// What a write through a temporary file (json::writeFileAtomic) leaves behind when the
// process is cut off inside it: the temporary file, "<name>.Xy12Zq", a whole or partial
// copy of the file it was to replace. Its writer holds a lock on it (flock) until it is
// renamed or removed, so one found unlocked is a write that was cut off, and one found
// locked is being written (another instance, on a shared folder).
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::UnfinishedWrites {

// How long an empty temporary file counts as being written though unlocked: its writer
// creates it, then locks it.
inline constexpr long kFreshEmptySeconds = 60;

// Whether the temporary file `name` in the open folder `folder` is being written: locked,
// or empty and made within kFreshEmptySeconds.
bool isBeingWrittenAt(int folder, const QString& name);

// Removes from `folder` (not below it) the temporary files of writes that were cut off:
// regular files of the form "<target>.Xy12Zq" (json::temporaryOf) for a target that
// `ours` accepts, which no writer holds. Links, folders and every other name stay. The
// names removed.
QStringList removeAt(const QString& folder, const std::function<bool(const QString& target)>& ours);

}  // namespace velmo::UnfinishedWrites
