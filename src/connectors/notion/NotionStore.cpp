/*
 * Passes every call on the kept Notion connection to a single process-wide record store, so a
 * token store installed through setStore serves the later calls.
 */
#include "connectors/notion/NotionStore.h"

#include "connectors/common/SecretRecordStore.h"

namespace velmo {

namespace {
SecretRecordStore<NotionConnection>& keptNotion() {
    // Built on first use and then shared, since setStore must change the same object load and save
    // use.
    static SecretRecordStore<NotionConnection> store(QStringLiteral("ai.velmo.notion"), QStringLiteral("Velmo 노션 연결"));
    return store;
}
}  // namespace

std::optional<NotionConnection> NotionStore::load() { return keptNotion().load(); }
void NotionStore::save(const NotionConnection& connection) { keptNotion().save(connection); }
void NotionStore::remove() { keptNotion().remove(); }
TokenStore& NotionStore::store() { return keptNotion().store(); }
void NotionStore::setStore(std::shared_ptr<TokenStore> store) { keptNotion().setStore(std::move(store)); }

}  // namespace velmo
