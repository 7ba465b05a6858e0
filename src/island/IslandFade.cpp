#include "island/IslandFade.h"

#include <algorithm>

namespace velmo {

IslandFade::Look IslandFade::look(bool composited, double presence) {
    const double p = std::clamp(presence, 0.0, 1.0);
    if (composited)
        return {p, 0};
    // Gone only once nothing of it is left; until then whole, its content veiled.
    return {p > 0 ? 1.0 : 0.0, p > 0 ? 1 - p : 0};
}

}  // namespace velmo
