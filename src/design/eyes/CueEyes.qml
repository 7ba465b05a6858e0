import QtQuick
import Velmo.Design

// The animated eyes character: the painter steps its rig while it is shown and something
// moves, and draws a frame only when the picture changes (none while motion is reduced:
// the eyes then show the mood's still target). It lays out 1.5 × headHeight by headHeight;
// the drawing reaches past that frame (the squashed head above it, the shadows below), so
// the painter is larger than the frame and centred on it.
Item {
    id: root
    property string mood: "asleep"
    property real level: 0
    property bool remote: false
    property string tint: "warm"
    property real headHeight: 24
    readonly property CueEyesPainter painter: eyes

    implicitWidth: 1.5 * headHeight
    implicitHeight: headHeight
    Accessible.ignored: true

    CueEyesPainter {
        id: eyes
        anchors.centerIn: parent
        width: 2.5 * root.headHeight
        height: 2 * root.headHeight
        headHeight: root.headHeight
        mood: root.mood
        level: root.level
        remote: root.remote
        tint: root.tint
    }
}
