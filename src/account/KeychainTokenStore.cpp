#include "account/KeychainTokenStore.h"

#include <QByteArray>
#include <QStringDecoder>
#include <memory>

// GLib's headers use "signals" as a field name; Qt defines it as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace velmo {

namespace {

// One schema for every secret of the app; the engine program reads the AI keys with the
// same one. Items are matched by their two attributes alone, not by the schema name they
// were stored under, exactly as the engine matches them: an item one side (or a tool such
// as secret-tool) saved is found by the other.
const SecretSchema* schema() {
    static const SecretSchema s = {
        KeychainTokenStore::kSchemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Error = std::unique_ptr<GError, ErrorFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using Table = std::unique_ptr<GHashTable, TableUnref>;

// The item's identity: exactly the service and the account (the label is not part of it).
Table attributes(const QString& service, const QString& account) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return Table(table);
}

qint32 statusOf(const GError* error) {
    if (!error)
        return KeychainTokenStore::kFailed;
    if (error->domain == G_DBUS_ERROR && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                                          error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
                                          error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND))
        return KeychainTokenStore::kUnavailable;
    return error->code != 0 ? error->code : KeychainTokenStore::kFailed;
}

// A call the bus gave up on: the service owns its name and took the call, but said nothing.
bool unanswered(const GError* error) {
    if (!error)
        return false;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT)
        return true;
    return error->domain == G_DBUS_ERROR &&
           (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
            error->code == G_DBUS_ERROR_TIMED_OUT);
}

// The session's Secret Service, or nullptr (with the error) when none answers.
std::unique_ptr<SecretService, ObjectUnref> secretService(Error& error) {
    GError* raw = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    error.reset(raw);
    return std::unique_ptr<SecretService, ObjectUnref>(s);
}

// Strict UTF-8: data with any invalid sequence is not a text.
std::optional<QString> strictUtf8(const char* data, gsize length) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, static_cast<qsizetype>(length)));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isValidText(const QString& value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= value.size() || !value.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<QString> KeychainTokenStore::read() const {
    try {
        return lookup();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

std::optional<QString> KeychainTokenStore::lookup() const {
    Error error;
    auto secrets = secretService(error);
    if (!secrets) {
        if (unanswered(error.get()))
            throw Failure(kNoAnswer);
        return std::nullopt;
    }
    GError* raw = nullptr;
    Table attrs = attributes(service_, account_);
    Value value(secret_service_lookup_sync(secrets.get(), schema(), attrs.get(), nullptr, &raw));
    error.reset(raw);
    if (unanswered(error.get()))
        throw Failure(kNoAnswer);
    if (error || !value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return strictUtf8(data, length);
}

void KeychainTokenStore::save(const QString& value) {
    // A string with a broken surrogate has no UTF-8 form; storing a mangled secret would
    // report success for a value that was never kept.
    if (!isValidText(value))
        throw Failure(kNotText);
    Error error;
    auto secrets = secretService(error);
    if (!secrets)
        throw Failure(statusOf(error.get()));
    const QByteArray bytes = value.toUtf8();
    Value secret(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    Table attrs = attributes(service_, account_);

    // Update first: an existing item keeps its label and only its value changes.
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(secrets.get(), schema(), attrs.get(),
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &raw);
    error.reset(raw);
    if (error)
        throw Failure(statusOf(error.get()));
    if (items) {
        qint32 failed = 0;
        for (GList* it = items; it; it = it->next) {
            GError* setError = nullptr;
            if (!secret_item_set_secret_sync(SECRET_ITEM(it->data), secret.get(), nullptr, &setError) && !failed)
                failed = statusOf(setError);
            if (setError)
                g_error_free(setError);
        }
        g_list_free_full(items, g_object_unref);
        if (failed)
            throw Failure(failed);
        return;
    }

    // None yet: add one. Without a label of its own the item is named after its service,
    // as a keychain would show it.
    const QByteArray label = label_.value_or(service_).toUtf8();
    if (!secret_service_store_sync(secrets.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   secret.get(), nullptr, &raw)) {
        error.reset(raw);
        throw Failure(statusOf(error.get()));
    }
}

void KeychainTokenStore::remove() {
    Error error;
    auto secrets = secretService(error);
    if (!secrets)
        throw Failure(statusOf(error.get()));
    GError* raw = nullptr;
    Table attrs = attributes(service_, account_);
    // FALSE without an error means nothing matched: a missing item is no error.
    secret_service_clear_sync(secrets.get(), schema(), attrs.get(), nullptr, &raw);
    error.reset(raw);
    if (error)
        throw Failure(statusOf(error.get()));
}

bool KeychainTokenStore::exists() const {
    Error error;
    auto secrets = secretService(error);
    if (!secrets)
        return false;
    GError* raw = nullptr;
    Table attrs = attributes(service_, account_);
    GList* items = secret_service_search_sync(secrets.get(), schema(), attrs.get(), SECRET_SEARCH_NONE, nullptr, &raw);
    error.reset(raw);
    const bool found = !error && items;
    g_list_free_full(items, g_object_unref);
    return found;
}

bool KeychainTokenStore::serviceAvailable() {
    Error error;
    auto secrets = secretService(error);
    if (!secrets)
        return false;
    // A service object can exist without a daemon behind it: ask for the default collection.
    GError* raw = nullptr;
    Table attrs = attributes(QStringLiteral("ai.velmo.probe"), QStringLiteral("probe"));
    GList* items = secret_service_search_sync(secrets.get(), schema(), attrs.get(), SECRET_SEARCH_NONE, nullptr, &raw);
    error.reset(raw);
    g_list_free_full(items, g_object_unref);
    return !error;
}

}  // namespace velmo
