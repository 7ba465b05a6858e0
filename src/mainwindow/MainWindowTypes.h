#pragma once

namespace velmo {

// Makes the module Velmo.MainWindow known to QML (the sidebar, its footer and the
// collected pages), with every module it builds on. Call once after the application
// object exists and before any QML is loaded.
void registerMainWindowTypes();

}  // namespace velmo
