#pragma once
// Things that may sit in Velmo's folders under a file's name without being a file Velmo
// wrote: a FIFO (an open for reading waits for a writer for ever), a link to an endless
// device, and a sparse file that claims 40 GB while taking no disk.
#include <QFile>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

namespace velmo::test::HostileFile {

// The kinds a table runs through.
inline QStringList kinds() { return {QStringLiteral("FIFO"), QStringLiteral("device link"), QStringLiteral("huge sparse file")}; }

// Puts a thing of that kind at `path`; false when it could not be made.
inline bool plant(const QString& kind, const QString& path) {
    QFile::remove(path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("device link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(40LL * 1024 * 1024 * 1024);
}

// The words the readers put in their log line for it.
inline QString reason(const QString& kind) {
    return kind == QLatin1String("huge sparse file") ? QStringLiteral("too large") : QStringLiteral("not a regular file");
}

}  // namespace velmo::test::HostileFile
