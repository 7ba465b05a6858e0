import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The small round icon button inside the pill: a 9-point bold symbol centred on a 24 × 24
// circle, darker while the pointer is over it, with a tooltip.
AbstractButton {
    id: control

    property string symbol
    property string help

    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: width / 2
        color: control.hovered ? Theme.fillHover : Theme.fill
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            name: control.symbol
            pixelSize: 9
            weight: Font.Bold
            color: control.hovered ? Theme.ink : Theme.ink2
        }
    }

    KitToolTip {
        visible: control.hovered && control.help !== ""
        text: control.help
    }
}
