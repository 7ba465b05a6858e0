import QtQuick
import QtQuick.Layouts
import Velmo.Design

// The AI pane's verdict at the end of its status row: the problem with an exclamation
// mark (two lines at most, 260 wide), or a check mark and "정상".
RowLayout {
    id: root

    property string problem

    spacing: 5

    SymbolImage {
        Layout.alignment: Qt.AlignVCenter
        name: root.problem !== "" ? "exclamationmark.circle" : "checkmark"
        pixelSize: 11 * TextScale.scale
        weight: Font.Bold
        color: root.problem !== "" ? Theme.ink2 : Theme.ink
    }
    Text {
        textFormat: Text.PlainText
        objectName: "aiStatusText"
        Layout.maximumWidth: 260 - 16
        text: root.problem !== "" ? root.problem : "정상"
        font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
        color: root.problem !== "" ? Theme.ink2 : Theme.ink
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
