#include "meetingpage/MeetingPageTypes.h"

#include "design/DesignTypes.h"
#include "island/IslandTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_MeetingPage();

namespace velmo {

void registerMeetingPageTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerDesignTypes();
    registerIslandTypes();
    qml_register_types_Velmo_MeetingPage();
}

}  // namespace velmo
