import QtQuick
import QtQuick.Layouts
import Velmo.Design

// The numbered chip of a search result: the citation number, the source's symbol and a
// one-line label cut at the end, on a faint capsule 26 high.
Rectangle {
    id: root

    property int n
    property string kind
    property string path
    property string title
    // The card's own symbol name, "" when it has none.
    property string cardSymbol

    readonly property string label: Kit.fileChipLabel(kind, path, title)
    readonly property string symbol: Kit.fileChipSymbol(kind, cardSymbol)

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 26
    radius: height / 2
    color: Theme.fill

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 10
        width: root.width - 20
        spacing: 5

        Text {
            textFormat: Text.PlainText
            text: String(root.n)
            font: ScaledFont.font(10.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
        SymbolImage {
            name: root.symbol
            pixelSize: 10 * TextScale.scale
            weight: Font.Medium
            color: Theme.ink3
        }
        Text {
            textFormat: Text.PlainText
            objectName: "chipLabel"
            // Its whole width when there is room (rounded up, so layout rounding never
            // cuts it), less only when the chip is given less.
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: root.label
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
