/*
 * Keeps the scenes in one list sorted by name, whatever order they register in.
 */
#include "Scene.h"

#include <algorithm>

namespace velmo::gallery {

namespace {
std::vector<Scene>& list() {
    // Built on first use, so static objects in other files can register during start-up.
    static std::vector<Scene> all;
    return all;
}
}  // namespace

void registerScene(Scene scene) {
    auto& all = list();
    const auto at = std::lower_bound(all.begin(), all.end(), scene.name,
                                     [](const Scene& s, const QString& name) { return s.name < name; });
    all.insert(at, std::move(scene));
}

const std::vector<Scene>& scenes() { return list(); }

}  // namespace velmo::gallery
