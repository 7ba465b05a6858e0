import QtQuick
import Velmo.Design

// One kind of meeting in the chooser: its symbol on a white disc, its name and what it
// listens to, on a rounded tile that darkens under the pointer.
PressButton {
    id: control

    property string symbol
    property string title
    property string detail

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 14
    implicitHeight: Math.max(150, implicitContentHeight + topPadding + bottomPadding)

    FontMetrics {
        id: detailMetrics
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, 1)
    }

    background: Rectangle {
        radius: 18
        color: control.hovered ? Theme.fillHover : Theme.fill
    }
    contentItem: Column {
        spacing: 10
        Rectangle {
            width: 32
            height: 32
            radius: 16
            color: "white"
            SymbolImage {
                anchors.centerIn: parent
                name: control.symbol
                pixelSize: 13
                weight: Font.DemiBold
                color: Theme.ink
            }
        }
        Text {
            textFormat: Text.PlainText
            text: control.title
            font: ScaledFont.font(15, Font.DemiBold, ScaledFont.Default, false, 1)
            color: Theme.ink
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: control.detail
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, 1)
            color: Theme.ink3
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: detailMetrics.height + 2
        }
    }
}
