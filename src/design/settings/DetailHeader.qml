import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The back link above a detail page: "‹ " and the name of the page to go back to; 20
// points below. A click emits clicked().
AbstractButton {
    id: control

    property string back

    padding: 0
    bottomPadding: 20
    background: null
    text: "‹ " + back

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink2
    }
}
