import QtQuick
import Velmo.Design

// A placeholder bar for text still being written: 11 high, at most `barWidth` wide,
// breathing between two faint greys (0.8 s each way, starting after `pulseDelay`
// seconds). Under reduced motion it stays still.
Rectangle {
    id: root

    property real barWidth: 200
    property real pulseDelay: 0
    // 0 at rest, 1 at the darker end of the pulse.
    property real level: 0

    implicitWidth: barWidth
    width: parent ? Math.min(barWidth, parent.width) : barWidth
    implicitHeight: 11
    radius: height / 2
    color: Kit.ink(0.045 + 0.045 * level)

    SequentialAnimation {
        running: !Motion.reducesMotion && root.visible && root.Window.visibility !== Window.Hidden
        onRunningChanged: if (!running) root.level = 0

        PauseAnimation {
            duration: root.pulseDelay * 1000
        }
        SequentialAnimation {
            loops: Animation.Infinite
            NumberAnimation {
                target: root
                property: "level"
                to: 1
                duration: 800
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: root
                property: "level"
                to: 0
                duration: 800
                easing.type: Easing.InOutQuad
            }
        }
    }
}
