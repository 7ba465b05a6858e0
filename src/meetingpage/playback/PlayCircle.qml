import QtQuick
import Velmo.Design

// The round play/pause face: an ink disc with the symbol, the triangle nudged right so that
// it looks centred.
Rectangle {
    id: root

    property bool playing: false
    property real size: 28

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Theme.ink

    SymbolImage {
        objectName: "playSymbol"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: root.playing ? 0 : root.size * 0.035
        name: root.playing ? "pause.fill" : "play.fill"
        pixelSize: root.size * 0.36
        weight: Font.Bold
        color: Theme.onStrong
    }
}
