#pragma once
// The private session bus a test launches velmo on: a bus of the test's own with an
// unlocked keyring whose home is `home`, so the launch reads stored connections at once.
#include <memory>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"

namespace velmo::test {

// Null when no dbus-daemon can run a private bus.
inline std::unique_ptr<PrivateBus> startLaunchBus(const QString& home) {
    auto bus = std::make_unique<PrivateBus>();
    if (!bus->start())
        return nullptr;
    AppLaunch::startKeyring(bus->address(), home);
    return bus;
}

}  // namespace velmo::test
