import QtQuick
import Velmo.Design
import Velmo.Island

// The pill with the panel the meeting shows below it (the chooser or the history), each
// on its glass, as the island stacks them.
Rectangle {
    id: root
    property IslandModel island
    // As on a display without a compositor: no shadows, over a white window.
    property bool flat: false
    // How far the history's rows are scrolled, from 0 (the newest at the top) to 1 (the end).
    property real historyScrolled: 0
    color: root.flat ? "white" : Qt.rgba(0.86, 0.87, 0.89, 1)

    // Built once the scene's model is in place.
    Loader {
        anchors.fill: parent
        active: root.island !== null
        sourceComponent: Item {
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 30
                spacing: 8

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: pill.implicitWidth
                    height: pill.implicitHeight
                    GlassSurface {
                        anchors.fill: parent
                        shape: "capsule"
                        flat: root.flat
                    }
                    Pill {
                        id: pill
                        anchors.fill: parent
                        island: root.island
                    }
                }
                Item {
                    visible: root.island.shownKind === "chooser"
                    width: chooser.implicitWidth
                    height: chooser.implicitHeight
                    GlassSurface {
                        anchors.fill: parent
                        shape: "card"
                        flat: root.flat
                    }
                    Chooser {
                        id: chooser
                        anchors.fill: parent
                        island: root.island
                    }
                }
                Item {
                    visible: root.island.shownKind === "history"
                    width: history.implicitWidth
                    height: history.implicitHeight
                    GlassSurface {
                        anchors.fill: parent
                        shape: "card"
                        flat: root.flat
                    }
                    History {
                        id: history
                        anchors.fill: parent
                        island: root.island
                    }
                    Timer {
                        running: root.historyScrolled > 0
                        interval: 1
                        onTriggered: {
                            const rows = history.list
                            rows.contentY = rows.originY + root.historyScrolled * Math.max(0, rows.contentHeight - rows.height)
                        }
                    }
                }
            }
        }
    }
}
