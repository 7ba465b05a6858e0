#pragma once
// One stored secret string. A store holds at most one value.
#include <QString>
#include <optional>

namespace velmo {

class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored string, or nothing. Never fails.
    virtual std::optional<QString> read() const = 0;
    // Stores the string, replacing any earlier value. Throws on failure.
    virtual void save(const QString& value) = 0;
    // Removes the value. Throws on failure; removing a missing value is no error.
    virtual void remove() = 0;
};

}  // namespace velmo
