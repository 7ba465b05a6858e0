pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design

// The busy mark: ten rings around a circle that fill one by one and then empty again, a
// step every 0.1 s, as the toolkit's busy indicator draws them. The toolkit's own asks its
// window for another frame after every frame it is in; a window drawn by the processor
// has no display refresh to wait for, so it drew a thousand and more frames a second that
// showed nothing new. This one asks for a frame only when a ring changes: ten a second, on
// the step every busy mark shares, so marks shown together change in the same frame.
Item {
    id: root

    property bool running: true
    property color color: "#353637"
    // 0–9: rings 0 … step−1 filled; 10–19: rings after step−10 filled. Seen again, it
    // starts from empty. Set by hand, it stands still at that step.
    property int step: pulse.steps % 20

    implicitWidth: 48
    implicitHeight: 48

    readonly property real side: Math.min(width, height)
    // Each ring's radius. A small spinner that is to be seen turning gives its rings more
    // body than the default, which leaves one pixel between a filled ring and an empty one.
    property real ring: Math.floor(side / 12)

    Pulse {
        id: pulse
        objectName: "spinnerStep"
        running: root.running && root.visible && root.Window.visibility !== Window.Hidden
    }

    // Stopped, it draws nothing.
    Repeater {
        model: root.running ? 10 : 0
        Rectangle {
            id: dot
            required property int index
            readonly property real angle: dot.index * 36 * Math.PI / 180
            readonly property real reach: root.side / 2 - root.ring
            readonly property bool filled: root.step < 10 ? dot.index < root.step
                                                          : root.step > 10 && root.step - 10 < dot.index
            x: (root.width - root.side) / 2 + root.side / 2 - root.ring + dot.reach * Math.sin(dot.angle)
            y: (root.height - root.side) / 2 + root.side / 2 - root.ring - dot.reach * Math.cos(dot.angle)
            width: root.ring * 2
            height: root.ring * 2
            radius: root.ring
            antialiasing: true
            color: dot.filled ? root.color : "transparent"
            border.width: 1
            border.color: root.color
        }
    }
}
