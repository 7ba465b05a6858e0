import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The round buttons beside the pill: a symbol that darkens under the pointer, filling
// whatever frame the host gives, clickable within its circle, shrinking to 0.3 and fading
// out while not `shown` (the host animates the change).
PressButton {
    id: control

    property bool shown: true
    property string symbol
    property real symbolSize: 12
    property string help

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    enabled: shown
    opacity: shown ? 1 : 0
    transform: Scale {
        origin.x: control.width / 2
        origin.y: control.height / 2
        xScale: control.shown ? 1 : 0.3
        yScale: control.shown ? 1 : 0.3
    }

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = Math.min(control.width, control.height) / 2
            const dx = point.x - control.width / 2
            const dy = point.y - control.height / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    contentItem: Item {
        implicitWidth: 38
        implicitHeight: 38
        SymbolImage {
            anchors.centerIn: parent
            name: control.symbol
            pixelSize: control.symbolSize
            weight: Font.DemiBold
            color: control.hovered ? Theme.ink : Theme.ink2
        }
    }

    KitToolTip {
        visible: control.hovered && control.help !== ""
        text: control.help
    }
}
