import QtQuick
import Velmo.Design

// The notice a launch shows when a data folder cannot be written: a heading that names the
// folder, what it means for the meetings, and a button that closes it. The texts come from
// the shell.
Rectangle {
    id: root

    property string heading
    property string message
    property string buttonText
    signal dismissed()

    color: Theme.paper
    // Return, Enter and Escape close it as its one button does.
    focus: true
    Keys.onReturnPressed: root.dismissed()
    Keys.onEnterPressed: root.dismissed()
    Keys.onEscapePressed: root.dismissed()
    implicitWidth: 440
    implicitHeight: column.implicitHeight + 2 * 24

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        spacing: 10

        SymbolImage {
            name: "exclamationmark.circle"
            pixelSize: 22
            color: Theme.warn
        }
        Text {
            objectName: "noticeHeading"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            text: root.heading
            font: ScaledFont.font(15, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
        }
        Text {
            objectName: "noticeMessage"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.message
            font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            lineHeight: 1.25
            color: Theme.ink2
        }
        Item {
            width: parent.width
            height: 8
        }
        PressButton {
            id: ok
            objectName: "noticeButton"
            anchors.right: parent.right
            onClicked: root.dismissed()
            contentItem: StrongButton {
                label: root.buttonText
            }
        }
    }
}
