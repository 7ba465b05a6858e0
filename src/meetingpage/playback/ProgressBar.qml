import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The seekable bar: a faint track and the played fill (never below 4 wide); a press and
// every move while pressed seek, in the bar's own coordinates.
Item {
    id: root

    property real position: 0
    property real duration: 0
    signal seek(real ms)

    implicitHeight: 18
    implicitWidth: 220

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.1)
    }
    Rectangle {
        objectName: "fill"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(root.width * CapsuleRules.fraction(root.position, root.duration), 4)
        height: 4
        radius: 2
        color: Theme.ink
    }
    MouseArea {
        anchors.fill: parent
        function drag(x: real) {
            const ms = CapsuleRules.seekTo(x, root.width, root.duration)
            if (ms !== undefined)
                root.seek(ms)
        }
        onPressed: mouse => drag(mouse.x)
        onPositionChanged: mouse => drag(mouse.x)
    }
}
