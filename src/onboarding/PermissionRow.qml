import QtQuick
import Velmo.Design
import Velmo.Onboarding

// One row of the listen step's permission card: the icon tile, who is heard and from
// where, and the row's control (the row's children) at the right.
Item {
    id: root

    property string symbol
    property string who
    property string tag
    property string source
    property bool on: false
    default property alias action: actionRow.data

    implicitHeight: Math.max(64, texts.implicitHeight)

    Rectangle {
        id: tile
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 9
        color: Theme.fill
        SymbolImage {
            anchors.centerIn: parent
            name: root.symbol
            pixelSize: 14
            weight: Font.DemiBold
            color: root.on ? Theme.ink : Theme.ink3
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 6
            GuideText {
                objectName: "who"
                anchors.verticalCenter: parent.verticalCenter
                text: root.who
                size: 14
                weight: Font.DemiBold
            }
            Rectangle {
                visible: root.tag !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: tagText.implicitWidth + 12
                height: 17
                radius: height / 2
                color: Theme.fill
                GuideText {
                    id: tagText
                    anchors.centerIn: parent
                    text: root.tag
                    size: 10.5
                    weight: Font.Medium
                    color: Theme.ink3
                }
            }
        }
        GuideText {
            text: root.source
            size: 12
            color: Theme.ink3
        }
    }
    Row {
        id: actionRow
        objectName: "action"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        spacing: 10
    }
}
