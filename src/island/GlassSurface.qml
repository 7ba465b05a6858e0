import QtQuick
import Velmo.Design
import Velmo.Island

// The surface every floating piece of the island sits on: a 92 % white wash over the
// frosted material, in the piece's shape (a capsule, a circle or a card of radius 26),
// with three soft black shadows beneath. Without a compositor there are no shadows, and a
// one-pixel edge keeps the piece apart from a white window behind it, drawn opaque: no
// compositor blends the window's half-covered pixels with the desktop, and the server shows
// them darkened, down to black where the window's shape (its frames grown to whole pixels)
// reaches past the piece's own antialiased rim. Put it behind the piece, filling it.
Item {
    id: root

    // "capsule", "circle" or "card".
    property string shape: "capsule"
    readonly property real radius: shape === "card" ? 26 : Math.min(width, height) / 2
    // No shadows, an edge instead: on an island window without a compositor.
    property bool flat: !shadows.casting
    // The glass's face as it shows where nothing lies on it, as one opaque colour.
    readonly property color face: Qt.tint(Theme.paper, Qt.rgba(1, 1, 1, 0.92))
    // The edge's grey as it shows over the white wash, as one opaque colour.
    readonly property color edgeColour: Qt.tint(Theme.paper, Kit.ink(0.14))

    GlassShadows {
        id: shadows
        visible: !root.flat
        x: -margin
        y: -margin
        width: root.width + 2 * margin
        height: root.height + 2 * margin
        radius: root.radius
    }
    // Without a compositor: the edge's grey, opaque and a little past the piece on every
    // side, beneath it, so that every pixel of the window's shape around the piece is
    // whole (the shape cuts away the rest).
    Rectangle {
        objectName: "glassRim"
        visible: root.flat
        anchors.fill: parent
        // The shape grows each frame by less than a pixel: 1.5 covers it at the corners too.
        anchors.margins: -1.5
        radius: root.radius + 1.5
        antialiasing: false
        color: root.edgeColour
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
        border.color: root.edgeColour
    }
}
