import QtQuick
import Velmo.Design

// The tag of generated text: the sparkles and "AI 작성" in grey on a faint capsule.
Rectangle {
    implicitWidth: row.implicitWidth + 14
    implicitHeight: 19
    radius: height / 2
    color: Theme.fill

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "sparkles"
            pixelSize: 9 * TextScale.scale
            weight: Font.DemiBold
            color: Theme.ink3
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "AI 작성"
            font: ScaledFont.font(11, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
