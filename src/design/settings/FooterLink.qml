import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// A link under a settings page: the label in `tint` with a faint underline. Disabled, it
// draws at 0.4 and ignores clicks.
AbstractButton {
    id: control

    property string label
    property color tint: Theme.ink2

    padding: 0
    background: null
    text: label
    opacity: enabled ? 1 : 0.4

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.label
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: control.tint

        Rectangle {
            objectName: "underline"
            y: parent.baselineOffset + 2
            width: parent.implicitWidth
            height: 1
            color: control.tint
            opacity: 0.35
        }
    }
}
