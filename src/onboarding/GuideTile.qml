import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The frame of a sources tile: paper with 14-point corners, outlined in ink, its content
// stacked from the top left with 14 points around it.
Rectangle {
    id: root

    property real minimumHeight: 100
    property real outline: 0.1
    default property alias content: column.data

    implicitWidth: 240
    implicitHeight: Math.max(minimumHeight, column.implicitHeight + 28)
    radius: 14
    color: Theme.paper
    border.width: 1
    border.color: Kit.ink(outline)

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10
    }
}
