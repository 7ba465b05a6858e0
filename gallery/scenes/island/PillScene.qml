import QtQuick
import Velmo.Design
import Velmo.Island

// The pill on its glass at the top of a desktop, as the island shows it; with the trail
// beside it when the scene asks for it.
Rectangle {
    id: root
    property IslandModel island
    property bool showTrail: false
    color: Qt.rgba(0.86, 0.87, 0.89, 1)

    // Built once the scene's model is in place.
    Loader {
        anchors.fill: parent
        active: root.island !== null
        sourceComponent: Item {
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 30
                spacing: 8

                Item {
                    width: pill.implicitWidth
                    height: pill.implicitHeight
                    GlassSurface {
                        anchors.fill: parent
                        shape: "capsule"
                    }
                    Pill {
                        id: pill
                        anchors.fill: parent
                        island: root.island
                    }
                }
                Item {
                    visible: root.showTrail && root.island.trail.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: trail.implicitWidth
                    height: trail.implicitHeight
                    GlassSurface {
                        anchors.fill: parent
                        shape: "capsule"
                    }
                    Trail {
                        id: trail
                        anchors.fill: parent
                        island: root.island
                    }
                }
            }
        }
    }
}
