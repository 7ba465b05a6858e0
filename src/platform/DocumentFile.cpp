/*
 * Writes, flushes, syncs and commits through one QSaveFile, in that order, and turns a failure at
 * any step into a PlatformError.
 */
#include "platform/DocumentFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/DiskSync.h"
#include "platform/PlatformError.h"

namespace velmo::DocumentFile {

void write(const QString& path, const QByteArray& bytes) {
    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    // What the system said, when it said it; otherwise Qt's words for the failed step.
    auto failure = [&](int error, const QString& reason) {
        file.cancelWriting();
        return PlatformError(error != 0 ? error : EIO, QStringLiteral("could not write %1: %2").arg(name, reason));
    };
    // Cleared before each Qt step: success need not reset errno, and an older value would pass for
    // this step's reason.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw failure(errno, file.errorString());
    errno = 0;
    // Without the flush, bytes still in Qt's buffer would miss the sync below.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw failure(errno, file.errorString());
    if (const int error = DiskSync::data(file.handle()))
        throw failure(error, QString::fromLocal8Bit(std::strerror(error)));
    errno = 0;
    if (!file.commit())
        throw failure(errno, file.errorString());
}

}  // namespace velmo::DocumentFile
