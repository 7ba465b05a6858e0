#pragma once
// A folder of a test's own with a small disk mounted over it, for a disk that fills up:
// `name` inside a temporary folder. Mounting needs root: tests skip when disk.mounted()
// is false.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "support/SmallDisk.h"

namespace velmo::test {

struct SmallDiskFolder {
    SmallDiskFolder(const QString& name, int kilobytes) : path(dir.filePath(name)), disk(made(path), kilobytes) {}

    QTemporaryDir dir;
    const QString path;
    SmallDisk disk;

private:
    static const QString& made(const QString& folder) {
        QDir().mkpath(folder);
        return folder;
    }
};

}  // namespace velmo::test
