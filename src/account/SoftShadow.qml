import QtQuick
import Velmo.Design

// A soft shadow under a rounded card, drawn as rings of fading rounded rectangles so it
// renders the same with every scene-graph backend: `blur` wide, `offsetY` down, in `color`.
Item {
    id: root

    property real radius: 22
    property real blur: 30
    property real offsetY: 12
    property color color: Theme.modalShadow
    readonly property int rings: 10

    Repeater {
        model: root.rings

        Rectangle {
            required property int index
            readonly property real spread: root.blur * (index + 1) / root.rings
            x: -spread / 2
            y: root.offsetY - spread / 2
            width: root.width + spread
            height: root.height + spread
            radius: root.radius + spread / 2
            color: root.color
            opacity: 1.6 / root.rings * (1 - index / root.rings)
        }
    }
}
