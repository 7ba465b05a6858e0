#pragma once

namespace velmo {

// Makes the module Velmo.MeetingPage known to QML (the meeting page, its header, toolbar,
// notes and question sections, and the small views the main window shares with it). Call
// once after the application object exists and before any QML is loaded; calling it also
// keeps the linker from dropping the module's registrations out of the static library.
void registerMeetingPageTypes();

}  // namespace velmo
