import QtQuick
import Velmo.Design

// A section label of the naming popover.
Text {
    textFormat: Text.PlainText
    leftPadding: 8
    topPadding: 10
    bottomPadding: 2
    font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
    color: Theme.ink3
}
