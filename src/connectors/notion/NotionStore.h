#pragma once
// The kept Notion connection.
#include <functional>
#include <optional>

#include "connectors/notion/NotionConnection.h"

namespace velmo {

class NotionStore {
public:
    NotionStore() = delete;
    // The kept connection, or nothing when absent or unreadable. Never throws.
    static std::optional<NotionConnection> load();
    // Where load() reads from; nothing until the connector's record store is wired in.
    static inline std::function<std::optional<NotionConnection>()> reader;
};

}  // namespace velmo
