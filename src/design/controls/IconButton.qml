import QtQuick
import Velmo.Design

// The look of a symbol-only button (put it in a PressButton): the symbol in grey,
// centred in a 28 × 28 square that is all hit area.
Item {
    id: root

    property string symbol

    implicitWidth: 28
    implicitHeight: 28

    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pixelSize: 13 * TextScale.scale
        weight: Font.Medium
        color: Theme.ink2
    }
}
