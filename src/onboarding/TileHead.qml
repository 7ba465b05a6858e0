import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The head of a sources tile: a logo (or a symbol, strong when live) in a 20 × 20 frame,
// the name and what it holds.
Row {
    id: root

    property string name
    property string what
    property string symbol
    property string logo
    property bool live: true

    spacing: 10

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20

        SymbolImage {
            anchors.centerIn: parent
            name: root.logo !== "" ? root.logo : root.symbol
            pixelSize: root.logo !== "" ? 17 : 13
            weight: Font.DemiBold
            color: root.live ? Theme.ink : Theme.ink3
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        GuideText {
            objectName: "tileName"
            text: root.name
            weight: Font.DemiBold
            color: root.live ? Theme.ink : Theme.ink2
        }
        GuideText {
            text: root.what
            size: 11.5
            color: Theme.ink3
        }
    }
}
