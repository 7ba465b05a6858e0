import QtQuick
import Velmo.Design

// The animated eyes in one mood, settled, on the capsule the exported picture uses.
Rectangle {
    id: root
    property QtObject driver
    property string mood: "asleep"
    property bool remote: false
    property string tint: "warm"
    property string label: ""
    color: Qt.rgba(0.82, 0.82, 0.82, 1)

    Rectangle {
        anchors.centerIn: parent
        width: row.implicitWidth + 30 + 48
        height: 96
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.9)

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 30
            spacing: 24
            CueEyes {
                id: eyes
                headHeight: 64
                mood: root.mood
                remote: root.remote
                tint: root.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                font: Theme.chip
                color: Theme.ink2
            }
        }
    }

    Component.onCompleted: root.driver.settle(eyes)
}
