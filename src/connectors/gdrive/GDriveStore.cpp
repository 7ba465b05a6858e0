/*
 * Passes each call on to one SecretRecordStore shared by the whole process.
 */
#include "connectors/gdrive/GDriveStore.h"

#include "connectors/common/SecretRecordStore.h"

namespace velmo {

namespace {
SecretRecordStore<GDriveConnection>& kept() {
    // Created on the first call and kept from then on, so a store given to setStore() serves the
    // later calls too.
    static SecretRecordStore<GDriveConnection> store(QStringLiteral("ai.velmo.gdrive"), QStringLiteral("Velmo Google Drive 연결"));
    return store;
}
}  // namespace

std::optional<GDriveConnection> GDriveStore::load() { return kept().load(); }
void GDriveStore::save(const GDriveConnection& connection) { kept().save(connection); }
void GDriveStore::remove() { kept().remove(); }
TokenStore& GDriveStore::store() { return kept().store(); }
void GDriveStore::setStore(std::shared_ptr<TokenStore> store) { kept().setStore(std::move(store)); }

}  // namespace velmo
