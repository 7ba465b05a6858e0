import QtQuick
import Velmo.Design

// A thin progress bar 4 high: a faint capsule track and the ink fill from the left, never
// narrower than a 4-point stub. `fraction` comes clamped to 0...1 from the footer model.
Item {
    id: root

    property real fraction: 0
    readonly property themeAnimation grow: Theme.pick(Kit.easeOut(0.6), Motion.reducesMotion)

    implicitWidth: 200
    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Kit.ink(0.08)
    }
    Rectangle {
        objectName: "syncBarFill"
        height: parent.height
        width: Math.max(root.width * Math.min(Math.max(root.fraction, 0), 1), 4)
        radius: height / 2
        color: Kit.ink(0.75)
        Behavior on width {
            NumberAnimation {
                duration: root.grow.duration
                easing: root.grow.easing
            }
        }
    }
}
