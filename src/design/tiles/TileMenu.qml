import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The ellipsis button of a tile: a click opens a menu of the tile's own items (MenuItems
// given as children). The 24 × 20 frame is all hit area and never stretches.
AbstractButton {
    id: control

    default property alias items: menu.contentData
    readonly property alias menu: menu

    padding: 0
    implicitWidth: 24
    implicitHeight: 20
    background: null
    focusPolicy: Qt.NoFocus

    onClicked: menu.popup(0, height)

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 20

        SymbolImage {
            anchors.centerIn: parent
            name: "ellipsis"
            pixelSize: 13 * TextScale.scale
            weight: Font.DemiBold
            color: Theme.ink3
        }
    }

    KitMenu {
        id: menu
    }
}
