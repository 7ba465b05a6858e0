#pragma once
// How a Linear request failed. No texts: the link owns the messages.
#include <QString>

#include "connectors/common/ConnectFailure.h"

namespace velmo {

enum class LinearConnectError { denied, expired, failed, network, refused };

using LinearConnectFailure = ConnectFailure<LinearConnectError>;

// The case's name, as log lines show it.
inline QString caseName(LinearConnectError e) {
    switch (e) {
    case LinearConnectError::denied: return QStringLiteral("denied");
    case LinearConnectError::expired: return QStringLiteral("expired");
    case LinearConnectError::failed: return QStringLiteral("failed");
    case LinearConnectError::network: return QStringLiteral("network");
    case LinearConnectError::refused: return QStringLiteral("refused");
    }
    return QStringLiteral("failed");
}

}  // namespace velmo
