import QtQuick
import Velmo.Design

// The eyes character following the pointer; straight ahead while motion is reduced. Laid
// out like CueEyes, its painter reaching past the frame.
Item {
    id: root
    property string mood: "asleep"
    property real headHeight: 24
    readonly property GazeHeadPainter painter: head

    implicitWidth: 1.5 * headHeight
    implicitHeight: headHeight
    Accessible.ignored: true

    GazeHeadPainter {
        id: head
        anchors.centerIn: parent
        width: 2.5 * root.headHeight
        height: 2 * root.headHeight
        headHeight: root.headHeight
        mood: root.mood
    }
}
