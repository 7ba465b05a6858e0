import QtQuick
import Velmo.Design
import Velmo.Island

// The whole island as the panel shows it, on a light desktop, over the island model.
Item {
    id: root

    property IslandModel island

    Rectangle {
        anchors.fill: parent
        color: "#e4e6ea"
    }
    IslandView {
        anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth
        height: implicitHeight
        island: root.island
    }
}
