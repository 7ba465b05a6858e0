/*
 * Converts a connection to and from its stored JSON through the shared TokenRecord, whose owner
 * and ownerID fields carry account and accountID here.
 */
#include "connectors/gdrive/GDriveConnection.h"

#include "connectors/common/TokenRecord.h"

namespace velmo {

namespace {
const TokenRecord::Keys gdriveKeys{QStringLiteral("account"), QStringLiteral("accountID")};
}

QByteArray GDriveConnection::toJson() const {
    // The fields are matched by position, so their order must follow TokenRecord's.
    return TokenRecord{token, refreshToken, expiresAt, account, accountID, muted}.toJson(gdriveKeys);
}

std::optional<GDriveConnection> GDriveConnection::fromJson(const QByteArray& json) {
    const auto r = TokenRecord::fromJson(json, gdriveKeys);
    if (!r)
        return std::nullopt;
    return GDriveConnection{r->token, r->refreshToken, r->expiresAt, r->owner, r->ownerID, r->muted};
}

}  // namespace velmo
