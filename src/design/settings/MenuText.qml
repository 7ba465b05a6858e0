import QtQuick
import Velmo.Design

// The label of a pop-up menu in a settings row: the chosen text and a small down arrow
// on a faint rounded ground, 26 high.
Rectangle {
    id: root

    property string label

    implicitWidth: row.implicitWidth + 18
    implicitHeight: 26
    radius: 6
    color: Kit.ink(0.045)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
        }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            pixelSize: 8.5 * TextScale.scale
            weight: Font.Bold
            color: Theme.ink2
        }
    }
}
