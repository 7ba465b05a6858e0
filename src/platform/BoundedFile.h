#pragma once
// Reading a file that someone else may have put in place (a shared config folder, a path
// given on the command line): only a regular file is read, never more than a stated size,
// and it is opened non-blocking, so a FIFO, a device or an endless file can neither hang
// the caller nor fill its memory.
#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo::BoundedFile {

// The whole file; none when nothing is at `path` (a dangling link included). Throws
// PlatformError for anything else that keeps it from being read: not a regular file
// (code EINVAL), larger than `maxBytes` (EFBIG), or the system's own error.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes);

// The same, with every failure read as "no file": for optional files whose damage only
// costs a default.
QByteArray readOrEmpty(const QString& path, qint64 maxBytes);

}  // namespace velmo::BoundedFile
