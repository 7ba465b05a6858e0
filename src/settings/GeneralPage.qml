import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// Placeholder until the page is built: it names itself so the settings view can be
// wired and tested before it.
ColumnLayout {
    id: root

    property SettingsContext context
    signal showLicenses()

    PageHeader { Layout.fillWidth: true; title: "일반" }
}
