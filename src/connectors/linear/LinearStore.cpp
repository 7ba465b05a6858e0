#include "connectors/linear/LinearStore.h"

#include "connectors/common/SecretRecordStore.h"

namespace velmo {

namespace {
SecretRecordStore<LinearConnection>& kept() {
    static SecretRecordStore<LinearConnection> store(QStringLiteral("ai.velmo.linear"), QStringLiteral("Velmo Linear 연결"));
    return store;
}
}  // namespace

std::optional<LinearConnection> LinearStore::load() { return kept().load(); }
void LinearStore::save(const LinearConnection& connection) { kept().save(connection); }
void LinearStore::remove() { kept().remove(); }
TokenStore& LinearStore::store() { return kept().store(); }
void LinearStore::setStore(std::shared_ptr<TokenStore> store) { kept().setStore(std::move(store)); }

}  // namespace velmo
