#pragma once
// The notice the user may paste into a meeting's chat to tell the others Velmo listens.
// The guide, the main window, the settings and the debug channel all copy this one text.
#include <QString>

namespace velmo::AttendeeNotice {

QString text();
// Replaces whatever the clipboard holds with the notice as plain text.
void copy();

}  // namespace velmo::AttendeeNotice
