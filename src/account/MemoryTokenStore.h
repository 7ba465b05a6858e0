#pragma once
// A TokenStore kept in memory: starts empty, never fails, writes nothing anywhere.
#include "account/TokenStore.h"

namespace velmo {

class MemoryTokenStore final : public TokenStore {
public:
    MemoryTokenStore() = default;
    std::optional<QString> read() const override { return token_; }
    void save(const QString& value) override { token_ = value; }
    void remove() override { token_.reset(); }

private:
    std::optional<QString> token_;
};

}  // namespace velmo
