import QtQuick
import Velmo.Design

// A quiet button of the chooser's footer: its text and, beside it, the global key that
// does the same (none when the desktop refused Velmo that key).
GhostButton {
    id: control

    property string hint

    contentItem: Row {
        spacing: 8
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: Theme.ink2
        }
        Text {
            objectName: "hint"
            visible: control.hint !== ""
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.hint
            font: ScaledFont.font(11, Font.Medium, ScaledFont.Default, false, 1)
            color: Theme.ink3
        }
    }
}
