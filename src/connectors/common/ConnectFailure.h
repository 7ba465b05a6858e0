#pragma once
// The one exception a connector client throws besides Cancelled: a case of that
// connector's own small error enumeration (denied, expired, failed, network, ...). It
// carries no text; the link that shows it owns the Korean message.
#include <exception>

namespace velmo {

template <typename Error>
struct ConnectFailure : std::exception {
    explicit ConnectFailure(Error e) : error(e) {}
    const char* what() const noexcept override { return "connector request failed"; }
    Error error;
};

}  // namespace velmo
