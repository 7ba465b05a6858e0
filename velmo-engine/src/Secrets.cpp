/*
 * Reads one password from the Secret Service through libsecret, blocking until the call ends, and
 * sorts the outcome into a value, a missing item or an error, with timeouts marked apart from
 * other errors.
 */
#include "Secrets.h"

#include <libsecret/secret.h>

namespace velmo::engine::secrets {

namespace {

const SecretSchema* schema()
{
    // Static, so the pointer handed out stays valid after the return.
    static const SecretSchema s = {
        "ai.velmo.Secret",
        // Matched by the two attributes alone, as the app matches them (items saved by
        // other tools such as secret-tool carry no schema name).
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

} // namespace

std::optional<std::string> lookup(const std::string& service, const std::string& account, std::string* error,
                                  bool* unanswered)
{
    GError* err = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &err, "service", service.c_str(), "account",
                                               account.c_str(), nullptr);
    if (err) {
        // Written only on an error, so after a value or a missing item the caller's initial value
        // stands. GError codes are numbered per domain, so each is compared together with its
        // domain.
        if (unanswered)
            *unanswered = (err->domain == G_IO_ERROR && err->code == G_IO_ERROR_TIMED_OUT) ||
                          (err->domain == G_DBUS_ERROR &&
                           (err->code == G_DBUS_ERROR_NO_REPLY || err->code == G_DBUS_ERROR_TIMEOUT ||
                            err->code == G_DBUS_ERROR_TIMED_OUT));
        if (error)
            *error = err->message ? err->message : "secret service error";
        g_error_free(err);
        if (value)
            secret_password_free(value);
        return std::nullopt;
    }
    // Neither error nor value means no item matched; `error` is left untouched.
    if (!value)
        return std::nullopt;
    // Copied before the free, which ends the life of libsecret's buffer.
    std::string out(value);
    secret_password_free(value);
    return out;
}

} // namespace velmo::engine::secrets
