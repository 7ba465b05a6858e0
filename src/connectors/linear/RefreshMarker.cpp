#include "connectors/linear/RefreshMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Paths.h"

namespace velmo {

RefreshMarker RefreshMarker::at(const QString& path) {
    return RefreshMarker{[path](bool on) {
                             if (!on) {
                                 QFile::remove(path);
                                 return;
                             }
                             QDir().mkpath(QFileInfo(path).absolutePath());
                             QFile file(path);
                             if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                 file.close();
                         },
                         [path] { return QFileInfo::exists(path); }};
}

RefreshMarker RefreshMarker::app() {
    return at(QDir(Paths::dataRoot()).filePath(QStringLiteral("linear-refresh.pending")));
}

}  // namespace velmo
