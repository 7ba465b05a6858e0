import QtQuick
import Velmo.Design

// A placeholder bar for text still being written: 11 high, at most `barWidth` wide,
// breathing between two faint greys (0.8 s each way, starting after `pulseDelay`
// seconds). The pulse steps ten times a second on the step every busy mark shares, so a
// window that waits for text draws ten frames a second rather than one per display
// refresh, and bars, busy marks and shimmers shown at different moments step in the same
// frame. Hidden, or under reduced motion, it stays still.
Rectangle {
    id: root

    property real barWidth: 200
    property real pulseDelay: 0
    // Steps since the pulse started; 0 at rest.
    readonly property int step: pulse.steps
    // 0 at rest, 1 at the darker end of the pulse.
    readonly property real level: Kit.pulse(root.step, root.pulseDelay)

    implicitWidth: barWidth
    width: parent ? Math.min(barWidth, parent.width) : barWidth
    implicitHeight: 11
    radius: height / 2
    color: Kit.ink(0.045 + 0.045 * level)

    Pulse {
        id: pulse
        objectName: "pulseStep"
        running: !Motion.reducesMotion && root.visible && root.Window.visibility !== Window.Hidden
    }
}
