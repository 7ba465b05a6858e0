#include "settings/SettingsTypes.h"

#include "account/AccountTypes.h"
#include "connectors/views/ConnectorsTypes.h"
#include "meetingpage/MeetingPageTypes.h"

// Made by the build from the module's QML_ELEMENT types.
void qml_register_types_Velmo_Settings();

namespace velmo {

void registerSettingsTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerMeetingPageTypes();
    registerAccountTypes();
    registerConnectorsTypes();
    qml_register_types_Velmo_Settings();
}

}  // namespace velmo
