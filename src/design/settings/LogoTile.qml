import QtQuick
import Velmo.Design

// A square tile with a service's logo (in its own colours) or, without one, a symbol in
// ink at a fixed size, on paper with a thin border. A logo wins over a symbol; with
// neither the tile is empty.
Item {
    id: root

    property string logo
    property string symbol
    property real size: 34
    readonly property string shows: Kit.logoTile(logo, symbol)

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: Theme.paper
    }
    SymbolImage {
        objectName: "tileLogo"
        anchors.centerIn: parent
        visible: root.shows === "logo"
        name: root.logo
        pixelSize: root.size * 0.52
    }
    SymbolImage {
        objectName: "tileSymbol"
        anchors.centerIn: parent
        visible: root.shows === "symbol"
        name: root.symbol
        pixelSize: root.size * 0.42
        weight: Font.Medium
        color: Theme.ink
    }
    // The border, centred on the tile's outline.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -0.5
        radius: 9.5
        color: "transparent"
        border.width: 1
        border.color: Kit.ink(0.1)
    }
}
