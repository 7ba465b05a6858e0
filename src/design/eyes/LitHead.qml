import QtQuick
import Velmo.Design

// The still eyes character: a mood's still target, or at rest when no mood is given. Laid
// out 1.5 × headHeight by headHeight, its painter reaching past the frame for the shadows.
Item {
    id: root
    property string mood: ""
    property string tint: "warm"
    property real headHeight: 24

    implicitWidth: 1.5 * headHeight
    implicitHeight: headHeight
    Accessible.ignored: true

    LitHeadPainter {
        anchors.centerIn: parent
        width: 2.5 * root.headHeight
        height: 2 * root.headHeight
        headHeight: root.headHeight
        mood: root.mood
        tint: root.tint
    }
}
