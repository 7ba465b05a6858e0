#pragma once
// The kept Linear connection: its JSON in one secret-store item (service "ai.velmo.linear",
// account "connection", label "Velmo Linear 연결" on creation), shared by every process of
// the application for this user.
#include <memory>
#include <optional>

#include "connectors/linear/LinearConnection.h"

namespace velmo {

class TokenStore;

class LinearStore {
public:
    LinearStore() = delete;
    // The kept connection, or nothing when absent or undecodable (the item is left as it
    // is). Never throws.
    static std::optional<LinearConnection> load();
    // Writes the connection; throws when the store refuses it.
    static void save(const LinearConnection& connection);
    // Removes the item; a missing item or a refused removal is not reported.
    static void remove();

    static TokenStore& store();
    static void setStore(std::shared_ptr<TokenStore> store);
};

}  // namespace velmo
