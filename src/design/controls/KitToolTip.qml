import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The kit's tool tip: a small dark capsule with white text, shown after half a second.
// Declare it inside the control it explains and bind `visible` to the hover.
ToolTip {
    id: control

    delay: 500
    padding: 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, 1)

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.onStrong
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.88)
    }
}
