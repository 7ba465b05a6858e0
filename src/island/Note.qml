import QtQuick
import Velmo.Design

// One status sentence of the answer card: medium weight, grey, wrapping as far as it needs.
Text {
    textFormat: Text.PlainText
    property bool large: false

    font: ScaledFont.font(large ? 20 : 14.5, Font.Medium, ScaledFont.Default, false, 1)
    color: Theme.ink2
    wrapMode: Text.Wrap
    rightPadding: 24
}
