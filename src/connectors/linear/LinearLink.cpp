#include "connectors/linear/LinearLink.h"

namespace velmo {

LinearLink::LinearLink(bool load, QObject* parent) : ConnectionLink(QStringLiteral("linear"), load, parent) {}

}  // namespace velmo
