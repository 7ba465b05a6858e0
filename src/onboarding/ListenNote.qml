import QtQuick
import Velmo.Design
import Velmo.Onboarding

// A note under the listen step's card: its text and an optional button; nothing at all
// when the text is empty.
Item {
    id: root

    property string text
    property string button
    property string tooltip
    signal pressed

    visible: root.text !== ""
    implicitHeight: visible ? box.height + 10 : 0

    Rectangle {
        id: box
        y: 10
        width: root.width
        height: Math.max(label.implicitHeight, action.visible ? action.implicitHeight : 0) + 20
        radius: 10
        color: Theme.fill

        GuideText {
            id: label
            objectName: "noteText"
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - (action.visible ? action.width + 10 : 0)
            text: root.text
            size: 12
            color: Theme.ink2
            wrapMode: Text.Wrap
        }
        GhostButton {
            id: action
            objectName: "noteButton"
            visible: root.button !== ""
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: root.button
            KitToolTip {
                visible: root.tooltip !== "" && action.hoveredByPointer
                text: root.tooltip
            }
            onClicked: root.pressed()
        }
    }
}
