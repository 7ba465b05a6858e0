#pragma once
// How a GitHub device-flow sign-in can fail. No texts: the connect page owns the messages.
// Cancellation is not one of them (it stays velmo::Cancelled).
#include "connectors/common/ConnectFailure.h"

namespace velmo {

enum class DeviceFlowError {
    expired,      // the code's lifetime is used up, or GitHub says "expired_token"
    denied,       // the user cancelled on GitHub ("access_denied")
    unavailable,  // GitHub answered, but not usably (status, body, missing fields, unknown error)
    network,      // no answer at all: no connection, time-out, host not found
};

using DeviceFlowFailure = ConnectFailure<DeviceFlowError>;

}  // namespace velmo
