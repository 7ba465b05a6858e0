#include "connectors/notion/NotionStore.h"

#include "connectors/common/SecretRecordStore.h"

namespace velmo {

namespace {
SecretRecordStore<NotionConnection>& kept() {
    static SecretRecordStore<NotionConnection> store(QStringLiteral("ai.velmo.notion"), QStringLiteral("Velmo 노션 연결"));
    return store;
}
}  // namespace

std::optional<NotionConnection> NotionStore::load() { return kept().load(); }
void NotionStore::save(const NotionConnection& connection) { kept().save(connection); }
void NotionStore::remove() { kept().remove(); }
TokenStore& NotionStore::store() { return kept().store(); }
void NotionStore::setStore(std::shared_ptr<TokenStore> store) { kept().setStore(std::move(store)); }

}  // namespace velmo
