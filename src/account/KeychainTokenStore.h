#pragma once
// A TokenStore on one Secret Service item (libsecret, synchronous calls), stored under the
// schema "ai.velmo.Secret" and found by its two string attributes "service" and "account"
// alone, as the engine program finds it. The
// secret is the string's UTF-8 bytes with no framing. The label is written only when the
// item is created. There is no fallback: when no Secret Service answers, save and
// remove throw Failure and nothing is written anywhere else.
#include <QString>
#include <exception>
#include <optional>

#include "account/TokenStore.h"

namespace velmo {

class KeychainTokenStore final : public TokenStore {
public:
    // The error of a failed save or remove, carrying a status code: the libsecret /
    // D-Bus error code of the failed call, or one of the negative codes below.
    struct Failure : std::exception {
        qint32 status = 0;
        explicit Failure(qint32 status) : status(status) {}
        const char* what() const noexcept override { return "secret store failure"; }
    };
    static constexpr qint32 kNotText = -50;          // the value is not valid Unicode text
    static constexpr qint32 kUnavailable = -25291;   // no Secret Service answered
    static constexpr qint32 kFailed = -1;            // any other refusal without a code
    static constexpr qint32 kNoAnswer = -2;          // a Secret Service took the call and did not answer in time

    KeychainTokenStore(QString service, QString account, std::optional<QString> label = std::nullopt)
        : service_(std::move(service)), account_(std::move(account)), label_(std::move(label)) {}

    const QString& service() const { return service_; }
    const QString& account() const { return account_; }
    const std::optional<QString>& label() const { return label_; }

    // The stored string; nothing when the item is missing, unreadable, or its bytes are
    // not valid UTF-8.
    std::optional<QString> read() const override;
    // The same, but a Secret Service that took the calls and did not answer them (a daemon
    // stopped, still starting, or held by a prompt) throws Failure(kNoAnswer): that is no
    // missing item.
    std::optional<QString> lookup() const;
    // Updates the value of every matching item; adds one (with the label, else the
    // service as label) when none exists. Throws Failure.
    void save(const QString& value) override;
    // Deletes the item; a missing item is no error. Throws Failure.
    void remove() override;
    // Whether the item is there, without reading its value. Never fails.
    bool exists() const;

    // Whether a Secret Service answers on the session bus (tests skip without one).
    static bool serviceAvailable();
    // The schema name shared with the engine program, which reads the AI keys.
    static constexpr const char* kSchemaName = "ai.velmo.Secret";

private:
    QString service_;
    QString account_;
    std::optional<QString> label_;
};

}  // namespace velmo
