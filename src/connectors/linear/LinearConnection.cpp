/*
 * Converts a Linear connection to and from its stored JSON by way of the shared TokenRecord, which
 * does the reading, writing and time conversion.
 */
#include "connectors/linear/LinearConnection.h"

#include "connectors/common/TokenRecord.h"

namespace velmo {

namespace {
// Used for both writing and reading; changing a key would leave connections already stored under
// the old one without that field.
const TokenRecord::Keys linearKeys{QStringLiteral("workspace"), QStringLiteral("workspaceID")};
}

double LinearConnection::secondsSinceReference(const QDateTime& time) { return TokenRecord::secondsSinceReference(time); }

QDateTime LinearConnection::fromReference(double seconds) { return TokenRecord::fromReference(seconds); }

QByteArray LinearConnection::toJson() const {
    return TokenRecord{token, refreshToken, expiresAt, workspace, workspaceID, muted}.toJson(linearKeys);
}

std::optional<LinearConnection> LinearConnection::fromJson(const QByteArray& json) {
    const auto r = TokenRecord::fromJson(json, linearKeys);
    if (!r)
        return std::nullopt;
    // Filled by position, so the order must follow the struct's fields.
    return LinearConnection{r->token, r->refreshToken, r->expiresAt, r->owner, r->ownerID, r->muted};
}

}  // namespace velmo
