#include "connectors/views/ConnectorsTypes.h"

#include "design/DesignTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_Connectors();

namespace velmo {

void registerConnectorsTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerDesignTypes();
    qml_register_types_Velmo_Connectors();
}

}  // namespace velmo
