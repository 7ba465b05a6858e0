#pragma once
// The kept Notion connection: its JSON in one secret-store item (service "ai.velmo.notion",
// account "connection", label "Velmo 노션 연결" on creation).
#include <memory>
#include <optional>

#include "connectors/notion/NotionConnection.h"

namespace velmo {

class TokenStore;

class NotionStore {
public:
    NotionStore() = delete;
    // The kept connection, or nothing when absent, unreadable or undecodable (the item is
    // left as it is). Never throws.
    static std::optional<NotionConnection> load();
    // Writes the connection; throws when the store refuses it.
    static void save(const NotionConnection& connection);
    // Removes the item; a missing item or a refused removal is not reported.
    static void remove();

    // The store behind the three; the secret store unless a test installs another.
    static TokenStore& store();
    static void setStore(std::shared_ptr<TokenStore> store);
};

}  // namespace velmo
