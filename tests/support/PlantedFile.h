#pragma once
// What may stand in the place of a file of Velmo's own folders: a link to a file outside
// them (which a reader following it would take in as Velmo's, and a writer following it
// would overwrite), a link to a folder, a FIFO (an open for reading waits for a writer for
// ever) or the regular file Velmo wrote. A table of cases runs through them, the last one
// showing that what Velmo wrote is still read.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/stat.h>

namespace velmo::test::PlantedFile {

inline const QString outsideLink = QStringLiteral("link to an outside file");
inline const QString folderLink = QStringLiteral("link to a folder");
inline const QString fifo = QStringLiteral("FIFO");
inline const QString regular = QStringLiteral("regular file");

inline QStringList kinds() { return {outsideLink, folderLink, fifo, regular}; }

// A test's data: one row a kind, in a column "kind".
inline void rows() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Puts a thing of `kind` at `path`. `outside` is a file outside Velmo's folders holding
// what Velmo would read: a link points to it (or to its folder), the regular file is a copy
// of it. False when it could not be made.
inline bool plant(const QString& kind, const QString& path, const QString& outside) {
    QFile::remove(path);
    if (kind == outsideLink)
        return QFile::link(outside, path);
    if (kind == folderLink)
        return QFile::link(QFileInfo(outside).absolutePath(), path);
    if (kind == fifo)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return QFile::copy(outside, path);
}

inline bool isLink(const QString& kind) { return kind == outsideLink || kind == folderLink; }

}  // namespace velmo::test::PlantedFile
