#pragma once
// The kept Google Drive connection: its JSON in one secret-store item (service
// "ai.velmo.gdrive", account "connection", label "Velmo Google Drive 연결" on creation).
#include <memory>
#include <optional>

#include "connectors/gdrive/GDriveConnection.h"

namespace velmo {

class TokenStore;

class GDriveStore {
public:
    GDriveStore() = delete;
    // The kept connection, or nothing when absent or undecodable (the item is left as it
    // is). Never throws.
    static std::optional<GDriveConnection> load();
    // Writes the connection; throws when the store refuses it.
    static void save(const GDriveConnection& connection);
    // Removes the item; a missing item or a refused removal is not reported.
    static void remove();

    static TokenStore& store();
    static void setStore(std::shared_ptr<TokenStore> store);
};

}  // namespace velmo
