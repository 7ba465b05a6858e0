/*
 * Renders a gate as its log text: only the space kind carries a number, and a value outside the
 * enum gives an empty string.
 */
#include "engine/models/ModelGate.h"

namespace velmo {

QString ModelGate::toString() const {
    switch (kind) {
    case Kind::space:
        return QStringLiteral("space(%1)").arg(missing);
    case Kind::go:
        return QStringLiteral("go");
    case Kind::expensive:
        return QStringLiteral("expensive");
    case Kind::offline:
        return QStringLiteral("offline");
    }
    return {};
}

}  // namespace velmo
