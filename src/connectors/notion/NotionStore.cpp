#include "connectors/notion/NotionStore.h"

#include "account/KeychainTokenStore.h"

namespace velmo {

namespace {
std::shared_ptr<TokenStore>& installed() {
    static std::shared_ptr<TokenStore> store = std::make_shared<KeychainTokenStore>(
        QStringLiteral("ai.velmo.notion"), QStringLiteral("connection"), QStringLiteral("Velmo 노션 연결"));
    return store;
}
}  // namespace

TokenStore& NotionStore::store() { return *installed(); }

void NotionStore::setStore(std::shared_ptr<TokenStore> store) { installed() = std::move(store); }

std::optional<NotionConnection> NotionStore::load() {
    try {
        const auto text = store().read();
        if (!text)
            return std::nullopt;
        return NotionConnection::fromJson(text->toUtf8());
    } catch (...) {
        return std::nullopt;
    }
}

void NotionStore::save(const NotionConnection& connection) { store().save(QString::fromUtf8(connection.toJson())); }

void NotionStore::remove() {
    try {
        store().remove();
    } catch (...) {
    }
}

}  // namespace velmo
