import QtQuick
import Velmo.Design

// The look of a strong button (put it in a PressButton): an optional symbol and the
// label in white on an ink capsule, 28 high.
Rectangle {
    id: root

    property string label
    property string icon

    implicitWidth: row.implicitWidth + 26
    implicitHeight: 28
    radius: height / 2
    color: Theme.ink

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            pixelSize: 10.5 * TextScale.scale
            weight: Font.Bold
            color: Theme.onStrong
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.onStrong
        }
    }
}
