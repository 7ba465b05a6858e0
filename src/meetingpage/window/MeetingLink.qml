import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The heading of one meeting's group in a collected list: the text on one line and an
// arrow that shows while the pointer is over it; a click opens the meeting.
AbstractButton {
    id: root

    property string label

    padding: 0
    background: null
    hoverEnabled: true
    KitToolTip {
        visible: root.hovered
        text: "이 회의 열기"
        delay: 600
    }

    contentItem: Row {
        spacing: 4
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.availableWidth - 14)
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: root.hovered ? Theme.ink2 : Theme.ink3
        }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right"
            pixelSize: 9.5 * TextScale.scale
            weight: Font.DemiBold
            opacity: root.hovered ? 1 : 0
            color: root.hovered ? Theme.ink2 : Theme.ink3
        }
    }
}
