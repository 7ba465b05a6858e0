#include "island/IslandTypes.h"

#include "design/DesignTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_Island();

namespace velmo {

void registerIslandTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerDesignTypes();
    qml_register_types_Velmo_Island();
}

}  // namespace velmo
