/*
 * Forwards every call to one record store shared by the whole process, so loads, saves and
 * removals work on the same secret item.
 */
#include "connectors/linear/LinearStore.h"

#include "connectors/common/SecretRecordStore.h"

namespace velmo {

namespace {
SecretRecordStore<LinearConnection>& keptLinear() {
    // Built on first use and kept until exit, so a store set through setStore stays in effect for
    // later calls.
    static SecretRecordStore<LinearConnection> store(QStringLiteral("ai.velmo.linear"), QStringLiteral("Velmo Linear 연결"));
    return store;
}
}  // namespace

std::optional<LinearConnection> LinearStore::load() { return keptLinear().load(); }
void LinearStore::save(const LinearConnection& connection) { keptLinear().save(connection); }
void LinearStore::remove() { keptLinear().remove(); }
TokenStore& LinearStore::store() { return keptLinear().store(); }
void LinearStore::setStore(std::shared_ptr<TokenStore> store) { keptLinear().setStore(std::move(store)); }

}  // namespace velmo
