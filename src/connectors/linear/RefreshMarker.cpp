#include "connectors/linear/RefreshMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

namespace {

// Whether what lies at `path` itself, a link not followed, is a regular file.
bool isRegular(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

RefreshMarker RefreshMarker::at(const QString& path) {
    return RefreshMarker{[path](bool on) {
                             if (!on) {
                                 QFile::remove(path);
                                 return;
                             }
                             QDir().mkpath(QFileInfo(path).absolutePath());
                             const QByteArray name = QFile::encodeName(path);
                             // The marker is a file of Velmo's own: a link or a FIFO in its
                             // place goes (what a link points at stays as it was) and the
                             // marker is made without following or emptying anything.
                             struct stat st {};
                             if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
                                 ::unlink(name.constData()) == 0)
                                 Log::info(QStringLiteral("linear refresh marker: something other than a file "
                                                          "in its place was removed"));
                             const int fd = ::open(name.constData(),
                                                   O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
                             if (fd >= 0)
                                 ::close(fd);
                         },
                         [path] { return isRegular(path); }};
}

RefreshMarker RefreshMarker::app() {
    return at(QDir(Paths::dataRoot()).filePath(QStringLiteral("linear-refresh.pending")));
}

}  // namespace velmo
