import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings
import Velmo.MeetingPage as MP

// Placeholder until the page is built: it names itself so the settings view can be
// wired and tested before it.
ColumnLayout {
    id: root

    property SettingsContext context
    property MP.MainSelection selection
    signal back()

    PageHeader { Layout.fillWidth: true; title: "회의 지우기" }
}
