#include "mainwindow/MainWindowTypes.h"

#include "meetingpage/MeetingPageTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_MainWindow();

namespace velmo {

void registerMainWindowTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerMeetingPageTypes();
    qml_register_types_Velmo_MainWindow();
}

}  // namespace velmo
