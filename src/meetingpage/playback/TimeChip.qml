import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The dark time label over a hovered word or unheard span: "▶ 3:07".
Rectangle {
    property int ms: 0

    implicitWidth: label.implicitWidth + 10
    implicitHeight: 16 * TextScale.scale
    radius: 4
    color: Theme.ink

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: "▶ " + CapsuleRules.timeLabel(parent.ms)
        font: ScaledFont.font(10, Font.Medium, ScaledFont.Default, true, TextScale.scale)
        color: Theme.onStrong
    }
}
