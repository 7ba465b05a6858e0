#pragma once
// The one store of the session token: the Secret Service item "ai.velmo.session" /
// "token", labelled "Velmo 로그인" when it is made. Tests and previews put another store
// (a MemoryTokenStore) in its place.
#include <QString>

namespace velmo {

class TokenStore;

class SessionStore {
public:
    static inline const QString service = QStringLiteral("ai.velmo.session");
    static inline const QString account = QStringLiteral("token");
    static inline const QString label = QStringLiteral("Velmo 로그인");

    // The installed store, else the Secret Service item (made on first use).
    static TokenStore& store();
    // Puts `store` (not owned) in place of the Secret Service item; nullptr puts it back.
    static void install(TokenStore* store);
    // Whether the store in use keeps its value in the Secret Service.
    static bool isKeychain();
};

}  // namespace velmo
