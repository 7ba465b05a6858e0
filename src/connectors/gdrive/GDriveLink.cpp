#include "connectors/gdrive/GDriveLink.h"

namespace velmo {

GDriveLink::GDriveLink(bool load, QObject* parent) : ConnectionLink(QStringLiteral("gdrive"), load, parent) {}

}  // namespace velmo
