import QtQuick
import Velmo.Design

// A new version of the application: "새 버전 …", what happens next or the link to the
// release notes, and the button that opens its download page (nothing is installed in
// place) or restarts into it.
Item {
    id: root

    property string title
    property string line
    property string button
    property string help
    property bool hasNotes: false

    signal restart()
    signal openNotes()

    implicitWidth: 260
    implicitHeight: card.height + 6

    Rectangle {
        id: card
        x: 8
        width: root.width - 16
        height: content.implicitHeight + 18
        radius: 10
        color: Theme.fill

        Row {
            id: content
            x: 10
            y: 9
            width: card.width - 20
            spacing: 10

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.down.circle.fill"
                pixelSize: 15 * TextScale.scale
                color: Theme.ink
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, content.width - 15 * TextScale.scale - restartButton.width - 2 * content.spacing - 6)
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.title
                    elide: Text.ElideRight
                    font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "updateLine"
                    visible: !root.hasNotes
                    text: root.line
                    font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "updateNotes"
                    visible: root.hasNotes
                    text: "바뀐 점 보기"
                    font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.openNotes()
                    }
                }
            }
            PressButton {
                id: restartButton
                objectName: "updateButton"
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                KitToolTip {
                    visible: restartButton.hovered
                    delay: 600
                    text: root.help
                }
                contentItem: Rectangle {
                    implicitWidth: children[0].implicitWidth + 20
                    implicitHeight: 24
                    radius: 12
                    color: Theme.ink
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: root.button
                        font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.paper
                    }
                }
                onClicked: root.restart()
            }
        }
    }
}
