#pragma once
// Config files in shared folders (~/.config) are often symbolic links kept by a dotfile
// manager. One rule for writing them: the link stays, and the file it points to is replaced
// in its own folder.
#include <QString>

namespace velmo {

// The file a write to `path` lands in: `path` itself, or the end of the chain of symbolic
// links there (a dangling link's target included), as an absolute path. Throws
// PlatformError (ELOOP) for a chain that does not end.
QString linkTarget(const QString& path);

}  // namespace velmo
