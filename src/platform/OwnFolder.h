#pragma once
// A folder that only Velmo makes and uses inside its own folders (the keep of meetings
// that could not be written): never a link, never another account's. A link there would
// have Velmo read, write and remove files wherever it points (another folder of meetings,
// anything of the user's), so such a folder is refused rather than followed.
#include <QString>
#include <optional>

namespace velmo::OwnFolder {

// Why `path` cannot be used as Velmo's own folder: it, or one of the `above` folders
// right above it, is a link, no folder, or another account's. Nothing when it can be used
// (folders still missing can: they are made when needed).
std::optional<QString> problem(const QString& path, int above = 1);

}  // namespace velmo::OwnFolder
