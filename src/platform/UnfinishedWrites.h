#pragma once
// What a write through a temporary file (json::writeFileAtomic) leaves behind when the
// process is cut off inside it: the temporary file, ".<name>.velmo-save-Xy12Zq34Ab56"
// (json::temporaryName), a whole or partial copy of the file it was to replace. Its writer
// holds a lock on it (flock) until it is renamed or removed, so one found unlocked is a
// write that was cut off, and one found locked is being written (another instance, on a
// shared folder). A file is taken for one only when it is what the writer makes: a regular
// file of exactly that form, of the user's own (this process's) and readable by the user
// alone (0600), with one name. Whatever else lies beside Velmo's files (a user's backup
// "defaults.json.backup" or "defaults.json.241217", another account's file, a link, a
// folder) is never removed nor put in a file's place, whatever its name.
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::UnfinishedWrites {

// How long an empty temporary file counts as being written though unlocked: its writer
// creates it, then locks it.
inline constexpr long kFreshEmptySeconds = 60;

// Whether `name` in the open folder `folder` (or a path from it, AT_FDCWD for the working
// folder's) is a file a write through a temporary file made: its name of the form json::temporaryOf knows, a regular file (not followed through
// a link) owned by this process's user, of mode 0600 and one link.
bool isOwn(int folder, const QString& name);

// Whether the temporary file `name` in the open folder `folder` is being written: locked,
// or empty and made within kFreshEmptySeconds.
bool isBeingWrittenAt(int folder, const QString& name);

// Removes from `folder` (not below it) the temporary files of writes that were cut off:
// files of Velmo's own (isOwn) for a target that `ours` accepts, which no writer holds.
// Links, folders, another account's files and every other name stay. The names removed.
QStringList removeAt(const QString& folder, const std::function<bool(const QString& target)>& ours);

}  // namespace velmo::UnfinishedWrites
