#pragma once
// A copy of a folder as it is now, hidden files and all, with each file's and folder's
// permissions: what a process's end leaves on the disk while its syncs are held.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace velmo::test {

inline bool copyTree(const QString& from, const QString& to) {
    if (!QDir(from).exists())
        return true;
    if (!QDir().mkpath(to) || !QFile::setPermissions(to, QFileInfo(from).permissions()))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + it.fileName();
        if (it.fileInfo().isDir()) {
            if (!copyTree(path, target))
                return false;
        } else if (!QFile::copy(path, target) || !QFile::setPermissions(target, it.fileInfo().permissions())) {
            return false;
        }
    }
    return true;
}

}  // namespace velmo::test
