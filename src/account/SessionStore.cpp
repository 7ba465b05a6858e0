/*
 * Each call looks at one process-wide pointer again, so install() takes effect at once, but a
 * reference handed out earlier still names the former store.
 */
#include "account/SessionStore.h"

#include "account/KeychainTokenStore.h"

namespace velmo {

namespace {

TokenStore*& installed() {
    static TokenStore* store = nullptr;
    return store;
}

}  // namespace

TokenStore& SessionStore::store() {
    if (TokenStore* other = installed())
        return *other;
    static KeychainTokenStore keychain(service, account, label);
    return keychain;
}

void SessionStore::install(TokenStore* store) { installed() = store; }

bool SessionStore::isKeychain() { return dynamic_cast<KeychainTokenStore*>(&store()) != nullptr; }

}  // namespace velmo
