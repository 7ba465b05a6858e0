/*
 * Turns pasted text into a storable API key and keeps it in a secret item chosen by the service's
 * name. save() puts the text through clean() first, so no store is touched by text that did not
 * pass. rawValue() gives both the end of the item's service name and the texts fromRawValue()
 * accepts.
 */
#include "engine/link/AIKeys.h"

#include "account/TokenStore.h"

namespace velmo {

static constexpr qsizetype kMaxKeyBytes = 4096;

QString AIKeys::rawValue(Name name) {
    switch (name) {
    case Name::openrouter: return QStringLiteral("openrouter");
    case Name::brivana: return QStringLiteral("brivana");
    }
    return {};
}

std::optional<AIKeys::Name> AIKeys::fromRawValue(const QString& raw) {
    for (Name name : all())
        if (rawValue(name) == raw)
            return name;
    return std::nullopt;
}

QList<AIKeys::Name> AIKeys::all() { return {Name::openrouter, Name::brivana}; }

KeychainTokenStore AIKeys::store(Name name) {
    const QString label = name == Name::openrouter ? QStringLiteral("Velmo OpenRouter API key")
                                                   : QStringLiteral("Velmo Brivana API key");
    return KeychainTokenStore(QStringLiteral("ai.velmo.") + rawValue(name), QStringLiteral("apiKey"), label);
}

std::optional<QString> AIKeys::clean(const QString& raw) {
    // trimmed() drops every Unicode white-space and line-break character at both ends.
    const QString trimmed = raw.trimmed();
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxKeyBytes)
        return std::nullopt;
    // Checking UTF-8 bytes rejects non-ASCII characters too, since their bytes are all 128 or
    // more. The range 33 to 126 leaves out the space (32), so "ab cd" gives nothing, while " abcd
    // " is already "abcd" here.
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 33 || c > 126)
            return std::nullopt;
    }
    return trimmed;
}

void AIKeys::save(const QString& raw, Name name, TokenStore* into) {
    const std::optional<QString> key = clean(raw);
    if (!key)
        throw SaveError(SaveError::Case::notAKey);
    // The key check stays outside this try: the catch turns whatever is thrown inside into
    // keychain, and would do the same to notAKey.
    try {
        if (into) {
            into->save(*key);
        } else {
            KeychainTokenStore keychain = store(name);
            keychain.save(*key);
        }
    } catch (...) {
        throw SaveError(SaveError::Case::keychain);
    }
}

void AIKeys::remove(Name name, TokenStore* from) {
    if (from) {
        from->remove();
        return;
    }
    KeychainTokenStore keychain = store(name);
    keychain.remove();
}

}  // namespace velmo
