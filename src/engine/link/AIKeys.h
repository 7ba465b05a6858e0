#pragma once
// The two generative-AI services whose API keys the user can keep, each in its own
// secret item (service "ai.velmo.<name>", account "apiKey"). Keys are written, tested for
// presence and removed; the one place that reads a saved key back is AIKeyCheck, which shows
// it to the service it is meant for and keeps only its fingerprint.
#include <QList>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "account/KeychainTokenStore.h"

namespace velmo {

class TokenStore;

class AIKeys {
public:
    enum class Name { openrouter, brivana };

    // The error of save(): the text is not a usable key, or the store refused it. It
    // carries no text; callers word the message.
    struct SaveError : std::exception {
        enum class Case { notAKey, keychain };
        Case which;
        explicit SaveError(Case c) : which(c) {}
        const char* what() const noexcept override {
            return which == Case::notAKey ? "not a key" : "key store refused the key";
        }
    };

    static QString rawValue(Name name);                         // "openrouter", "brivana"
    static std::optional<Name> fromRawValue(const QString& raw);  // nothing for any other text
    static QList<Name> all();                                   // in declaration order

    // The secret item of a name, with its label ("Velmo OpenRouter API key", ...).
    static KeychainTokenStore store(Name name);
    // The pasted text without surrounding white space, when it is 1..4,096 bytes of
    // printable ASCII without spaces; nothing otherwise.
    static std::optional<QString> clean(const QString& raw);
    // Cleans and saves the key into `into`, or into store(name) when none is given.
    // Throws SaveError (notAKey, or keychain when the store throws).
    static void save(const QString& raw, Name name, TokenStore* into = nullptr);
    // Deletes the key of `name` from `from`, or from store(name). The store's error
    // passes unchanged; a missing key is no error.
    static void remove(Name name, TokenStore* from = nullptr);
};

}  // namespace velmo
