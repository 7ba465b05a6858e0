/*
 * Turns a phase's kind into the text that QML reads, with "idle" as fallback for a value outside
 * the enum.
 */
#include "account/AccountPhase.h"

namespace velmo {

QString AccountPhase::kindName() const {
    switch (kind_) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::signingIn:
        return QStringLiteral("signingIn");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

}  // namespace velmo
