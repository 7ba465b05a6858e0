import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// One line of a KitMenu: the chip font in ink (a destructive entry in the warning colour),
// 28 high, a faint capsule under the pointer; a hidden item takes no room.
MenuItem {
    id: control

    // Deletes or disconnects something: drawn in the warning colour.
    property bool destructive: false

    font: Theme.chip
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(140, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: visible ? 28 : 0
    height: visible ? implicitHeight : 0

    contentItem: Text {
        text: control.text
        font: control.font
        color: !control.enabled ? Theme.ink3 : control.destructive ? Theme.warn : Theme.ink
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    indicator: null
    arrow: null
    background: Rectangle {
        radius: 6
        color: control.highlighted || control.down ? Theme.fillHover : "transparent"
    }
}
