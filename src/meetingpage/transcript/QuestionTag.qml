import QtQuick
import Velmo.Design

// The small "질문" tag of a turn or row whose line was asked as a question.
Rectangle {
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 18
    radius: height / 2
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: "질문"
        font: ScaledFont.font(10.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink2
    }
}
