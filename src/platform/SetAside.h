#pragma once
// A file set aside (one that cannot be read, kept for whoever wants to look at it) goes to
// a name that is free, and never over another file: the user's own "people.json.bak" or
// "defaults.json.unreadable" beside Velmo's files is theirs, whatever its name. The name
// is moved as itself (a link as a link), and no file takes the place of one already there,
// even one made meanwhile by another program.
#include <QString>
#include <optional>

namespace velmo::SetAside {

// Renames `from` to `to` in the open folders given (AT_FDCWD: paths from the working
// folder), failing with EEXIST when anything lies at `to`. Where the file system cannot
// refuse to replace in one step, the file gets the new name as a second link and loses
// the old one. errno tells why it failed.
bool renameNoReplace(int fromFolder, const QString& from, int toFolder, const QString& to);

// Moves `path` to the first free one of `path + suffix`, `path + suffix + "-2"`, "-3"…
// The path it went to, or nullopt (errno set) when it could not be moved.
std::optional<QString> move(const QString& path, const QString& suffix);

}  // namespace velmo::SetAside
