#pragma once
// A network monitor that never reports: a scene's model download keeps the state its
// set-up gave it (the desktop's own monitor would start a download once it saw a network)
// and counts the path as usable.
#include "engine/models/NetworkMonitor.h"

namespace velmo::gallery {

class QuietNetworkMonitor final : public NetworkMonitor {
public:
    using NetworkMonitor::NetworkMonitor;
    void start() override {}
};

}  // namespace velmo::gallery
