import QtQuick
import Velmo.Design

// The note on a running meeting's page: its notes come when it ends.
Item {
    implicitHeight: box.height + 40

    Rectangle {
        id: box
        width: parent.width
        height: Math.max(44, row.implicitHeight + 16)
        radius: 10
        color: Kit.ink(0.035)

        Row {
            id: row
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "text.alignleft"
                pixelSize: 12 * TextScale.scale
                weight: Font.Medium
                color: Theme.ink2
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "회의가 끝나면 요약, 결정 사항, 할 일을 정리해 둬요."
                font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
            }
        }
    }
}
