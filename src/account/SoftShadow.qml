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
    // Each ring's frame, corner radius and opacity, from the smallest out.
    readonly property var frames: {
        const out = []
        for (let i = 0; i < rings; ++i) {
            const spread = blur * (i + 1) / rings
            out.push({"x": -spread / 2, "y": offsetY - spread / 2, "width": width + spread, "height": height + spread,
                      "radius": radius + spread / 2, "opacity": 1.6 / rings * (1 - i / rings), "color": color})
        }
        return out
    }

    Repeater {
        model: root.frames

        Rectangle {
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            radius: modelData.radius
            color: modelData.color
            opacity: modelData.opacity
        }
    }
}
