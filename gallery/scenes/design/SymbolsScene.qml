import QtQuick
import Velmo.Design

// Every symbol of the set with its name, at 24 points in ink.
Rectangle {
    id: root
    property var names: []
    color: Theme.paper

    Grid {
        x: 12
        y: 12
        columns: 6
        columnSpacing: 4
        rowSpacing: 8

        Repeater {
            model: root.names
            delegate: Column {
                id: cell
                required property string modelData
                width: 112
                spacing: 3
                SymbolImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: cell.modelData
                    pixelSize: 24
                    weight: Font.Medium
                    color: Theme.ink
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.modelData
                    font.pixelSize: 8
                    elide: Text.ElideMiddle
                    color: Theme.ink3
                }
            }
        }
    }
}
