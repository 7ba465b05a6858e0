#include "account/AccountTypes.h"

#include <QMetaType>

#include "account/AccountPhase.h"
#include "design/DesignTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_Account();

namespace velmo {

void registerAccountTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerDesignTypes();
    qRegisterMetaType<AccountPhase>();
    qml_register_types_Velmo_Account();
}

}  // namespace velmo
