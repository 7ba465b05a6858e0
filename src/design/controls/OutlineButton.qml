import QtQuick
import Velmo.Design

// The look of an outlined button (put it in a PressButton): an optional symbol and the
// label in `tint` inside a thin capsule outline, 28 high. Without a label it is a compact
// icon-only capsule.
Item {
    id: root

    property string label
    property string icon
    property color tint: Theme.ink

    implicitWidth: row.implicitWidth + 2 * (label === "" ? 9 : 12)
    implicitHeight: 28

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            pixelSize: 11 * TextScale.scale
            weight: Font.DemiBold
            color: root.tint
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: root.label !== ""
            text: root.label
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: root.tint
        }
    }

    // The outline, centred on the capsule's edge and drawn over the content.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -0.5
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Kit.ink(0.14)
    }
}
