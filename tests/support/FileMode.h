#pragma once
// The permission bits of a file or folder (0 when it cannot be read), for tests of
// private data.
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace velmo::test {

inline int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return int(st.st_mode & 07777);
}

}  // namespace velmo::test
