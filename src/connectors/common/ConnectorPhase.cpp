/*
 * Turns the phase's kind into the text QML reads; a value outside the enum reads as idle.
 */
#include "connectors/common/ConnectorPhase.h"

namespace velmo {

QString ConnectorPhase::kindName() const {
    switch (kind_) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::waiting: return QStringLiteral("waiting");
    case Kind::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

}  // namespace velmo
