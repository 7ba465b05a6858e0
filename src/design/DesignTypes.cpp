#include "design/DesignTypes.h"

#include <QMetaType>

#include "design/Theme.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_Design();

namespace velmo {

void registerDesignTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<ThemeAnimation>();
    qml_register_types_Velmo_Design();
}

}  // namespace velmo
