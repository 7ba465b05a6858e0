#include "connectors/notion/NotionStore.h"

namespace velmo {

std::optional<NotionConnection> NotionStore::load() {
    if (!reader)
        return std::nullopt;
    try {
        return reader();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmo
