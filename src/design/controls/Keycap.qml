import QtQuick
import Velmo.Design

// A keyboard shortcut shown inline, such as KeyText.ask: grey 11-pixel text on a faint
// capsule, exactly 20 high, the same size in every window. A global chord the desktop
// refused Velmo is not offered: its cap leaves (a view may say why in its place).
Rectangle {
    id: root

    property string text

    visible: (root.text !== KeyText.meeting || KeyText.meetingWorks)
             && (root.text !== KeyText.ask || KeyText.askWorks)
             && (root.text !== KeyText.openMain || KeyText.openMainWorks)

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 20
    radius: height / 2
    color: Theme.fill

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        font: ScaledFont.font(11, Font.Medium, ScaledFont.Default, false, 1)
        color: Theme.ink3
    }
}
