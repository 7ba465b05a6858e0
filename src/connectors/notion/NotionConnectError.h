#pragma once
// How a Notion request through the relay failed. No texts: the link owns the messages.
#include <QString>

#include "connectors/common/ConnectFailure.h"

namespace velmo {

enum class NotionConnectError { denied, expired, failed, network, refused };

using NotionConnectFailure = ConnectFailure<NotionConnectError>;

// The case's name, as log lines show it.
inline QString caseName(NotionConnectError e) {
    switch (e) {
    case NotionConnectError::denied: return QStringLiteral("denied");
    case NotionConnectError::expired: return QStringLiteral("expired");
    case NotionConnectError::failed: return QStringLiteral("failed");
    case NotionConnectError::network: return QStringLiteral("network");
    case NotionConnectError::refused: return QStringLiteral("refused");
    }
    return QStringLiteral("failed");
}

}  // namespace velmo
