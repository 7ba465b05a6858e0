import QtQuick
import Velmo.Design
import Velmo.Island

// The surface every floating piece of the island sits on: a 92 % white wash over the
// frosted material, in the piece's shape (a capsule, a circle or a card of radius 26),
// with three soft black shadows beneath. Without a compositor there are no shadows, and a
// one-pixel edge keeps the piece apart from a white window behind it. Put it behind the
// piece, filling it.
Item {
    id: root

    // "capsule", "circle" or "card".
    property string shape: "capsule"
    readonly property real radius: shape === "card" ? 26 : Math.min(width, height) / 2
    // No shadows, an edge instead: on an island window without a compositor.
    property bool flat: !shadows.casting

    GlassShadows {
        id: shadows
        visible: !root.flat
        x: -margin
        y: -margin
        width: root.width + 2 * margin
        height: root.height + 2 * margin
        radius: root.radius
    }
    // The frosted material in the shape, and the white wash over it.
    VisualEffect {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: Qt.rgba(1, 1, 1, 0.92)
    }
    Rectangle {
        objectName: "glassEdge"
        visible: root.flat
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: "transparent"
        border.width: 1
        border.color: Kit.ink(0.14)
    }
}
