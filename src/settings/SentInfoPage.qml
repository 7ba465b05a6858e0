import QtQuick
import QtQuick.Layouts
import Velmo.Design

// Placeholder until the page is built: it names itself so the settings view can be
// wired and tested before it.
ColumnLayout {
    id: root

    signal back()

    PageHeader { Layout.fillWidth: true; title: "보내는 정보" }
}
