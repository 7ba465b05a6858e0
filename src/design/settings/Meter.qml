import QtQuick
import Velmo.Design

// A progress bar 6 high across the width it is given: a faint track and an ink fill as
// wide as the clamped value (nothing for a value ≤ 0 or not a number, full above 1).
Item {
    id: root

    property real value: 0
    readonly property real fraction: Kit.meter(value)

    implicitWidth: 120
    implicitHeight: 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Kit.ink(0.08)
    }
    Rectangle {
        objectName: "meterFill"
        width: root.width * root.fraction
        height: parent.height
        radius: height / 2
        color: Theme.ink
        visible: width > 0
    }
}
