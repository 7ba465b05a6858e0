import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// Placeholder until the page is built: it names itself so the settings view can be
// wired and tested before it.
ColumnLayout {
    id: root

    property SettingsContext context
    signal back()

    PageHeader { Layout.fillWidth: true; title: "검색 데이터 지우기" }
}
