#pragma once
// How a Google Drive sign-in or request failed. No texts: the link owns the messages.
#include <QString>

#include "connectors/common/ConnectFailure.h"

namespace velmo {

enum class GDriveConnectError { denied, expired, failed, network, refused, scope, unready };

using GDriveConnectFailure = ConnectFailure<GDriveConnectError>;

// The case's name, as log lines show it.
inline QString caseName(GDriveConnectError e) {
    switch (e) {
    case GDriveConnectError::denied: return QStringLiteral("denied");
    case GDriveConnectError::expired: return QStringLiteral("expired");
    case GDriveConnectError::failed: return QStringLiteral("failed");
    case GDriveConnectError::network: return QStringLiteral("network");
    case GDriveConnectError::refused: return QStringLiteral("refused");
    case GDriveConnectError::scope: return QStringLiteral("scope");
    case GDriveConnectError::unready: return QStringLiteral("unready");
    }
    return QStringLiteral("failed");
}

}  // namespace velmo
