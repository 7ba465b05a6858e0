#pragma once
// A TokenStore kept in memory: starts empty, never fails, writes nothing anywhere.
#include "account/TokenStore.h"

namespace velmo {

class MemoryTokenStore final : public TokenStore {
public:
    MemoryTokenStore() = default;
    std::optional<QString> read() const override {
        return held_ ? std::optional<QString>(token_) : std::nullopt;
    }
    void save(const QString& value) override {
        token_ = value;
        held_ = true;
    }
    void remove() override {
        token_.clear();
        held_ = false;
    }

private:
    QString token_;
    bool held_ = false;
};

}  // namespace velmo
