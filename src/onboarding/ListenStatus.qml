import QtQuick
import Velmo.Design
import Velmo.Onboarding

// A short status beside a permission row's meter: a symbol, green when all is well, and
// a text.
Row {
    id: root

    property string symbol
    property bool ok: false
    property string text

    height: 30
    spacing: 5

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol
        pixelSize: 12
        weight: root.ok ? Font.Normal : Font.DemiBold
        color: root.ok ? Theme.live : Theme.ink3
    }
    GuideText {
        objectName: "statusText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        size: 12.5
        weight: Font.Medium
        color: Theme.ink2
    }
}
