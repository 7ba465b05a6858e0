import QtQuick
import Velmo.Design

// One candidate row of the naming popover: the lead (dot and name), the grey note at the
// right and an optional trailing part; selected rows lie on a soft fill. The whole row
// takes the pointer; the popover attaches hover and tap.
Item {
    id: root

    property bool on: false
    property string note
    default property alias lead: leadRow.data
    property alias more: moreRow.data

    signal entered
    signal exited
    signal tapped

    implicitHeight: 34

    Rectangle {
        objectName: "rowFill"
        anchors.fill: parent
        radius: 8
        color: root.on ? Theme.fill : "transparent"
    }
    // Below the parts, so that a button in `more` keeps its own clicks.
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
    Row {
        id: leadRow
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        width: Math.max(0, root.width - 16 - 8 - noteText.width - (moreRow.width > 0 ? moreRow.width + 9 : 0) - 9)
        clip: true
    }
    Text {
        id: noteText
        textFormat: Text.PlainText
        objectName: "rowNote"
        anchors.right: moreRow.width > 0 ? moreRow.left : parent.right
        anchors.rightMargin: moreRow.width > 0 ? 9 : 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.note
        maximumLineCount: 1
        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink4
    }
    Row {
        id: moreRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
    HoverHandler {
        onHoveredChanged: hovered ? root.entered() : root.exited()
    }
}
