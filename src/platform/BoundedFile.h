#pragma once
// Reading a file that someone else may have put in place (a shared config folder, a path
// given on the command line, a file in our own folders that another program or a damaged
// disk left behind): only a regular file is read, never more than a stated size, and it is
// opened non-blocking, so a FIFO, a device or an endless file can neither hang the caller
// nor fill its memory.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace velmo {
struct PlatformError;
}

namespace velmo::BoundedFile {

// Whether a link at `path` itself is followed. A file in Velmo's own folders is one Velmo
// wrote, never a link: following one would bring whatever it points at (another user's
// file, a file of another program) into what Velmo keeps, so those readers refuse links,
// as the writers of those files do. A file the user names or shares may be a link.
enum class Links { follow, refuse };

// The whole file; none when nothing is at `path` (a dangling link included when links are
// followed). Throws PlatformError for anything else that keeps it from being read: not a
// regular file (code EINVAL; a refused link is none either, dangling or not), larger than
// `maxBytes` (EFBIG), or the system's own error.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, Links links = Links::follow);

// The same into `into`, whose storage is kept from call to call, so a caller reading many
// files reuses one buffer; `modified`, when given, gets the file's modification time.
// false when nothing is at `path`; throws as read does.
bool readInto(const QString& path, qint64 maxBytes, QByteArray& into, QDateTime* modified = nullptr,
              Links links = Links::follow);

// The same for the entry `name` of the open folder `folder` (a descriptor): for a folder
// whose name another program could swap for a link, reached only through what was opened.
bool readIntoAt(int folder, const QString& name, qint64 maxBytes, QByteArray& into, QDateTime* modified = nullptr,
                Links links = Links::refuse);

// The same, with every failure read as "no file": for optional files whose damage only
// costs a default.
QByteArray readOrEmpty(const QString& path, qint64 maxBytes);

// Why a read of this reader failed, in a few words for a log line that names the file.
QString reason(const PlatformError& error);

// The regular file at `path`, opened for reading the same way, for a reader that goes
// through it piece by piece (a decoder, a header parser) instead of reading it whole: the
// type is checked on the opened file itself, so what is read is what was checked. Null
// when nothing is at `path`; throws as read does.
std::unique_ptr<QFile> openRegular(const QString& path, Links links = Links::follow);

}  // namespace velmo::BoundedFile
