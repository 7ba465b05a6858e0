#pragma once
// What a connector client's send throws when its request got no answer of the service's:
// the transport's reason, and who failed when it is more than the connection (a proxy that
// refuses the tunnel or asks for a password, a certificate refused), so that the failure
// is named for that party and not as a lost connection.
#include <stdexcept>

#include "platform/HttpFailure.h"

namespace velmo {

struct NoAnswer : std::runtime_error {
    NoAnswer(const std::string& reason, HttpFailure named) : std::runtime_error(reason), named(std::move(named)) {}
    HttpFailure named;
};

}  // namespace velmo
