pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.Island

// The panel listing every question of the running meeting, newest first: a header with
// the count, the rows (as tall as they are, up to 340, then scrolling without a visible
// bar, fading out at an edge that more rows lie past) and a button that leaves for the
// main window. Exactly 520 wide.
Item {
    id: root

    required property IslandModel island
    readonly property alias list: rows

    implicitWidth: 520
    implicitHeight: column.implicitHeight + 26

    Column {
        id: column
        x: 10
        y: 16
        width: parent.width - 20
        spacing: 6

        Text {
            textFormat: Text.PlainText
            objectName: "historyHeader"
            leftPadding: 10
            rightPadding: 10
            bottomPadding: 2
            text: root.island.historyHeader
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, 1)
            color: Theme.ink3
        }
        Item {
            width: parent.width
            height: rows.height

            ListView {
                id: rows
                objectName: "historyList"
                width: parent.width
                height: root.island.historyListHeight(contentHeight)
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                // By position: a row keeps its place while its question's search goes on.
                model: root.island.historyRows
                delegate: HistoryRow {
                    id: row
                    width: rows.width
                    onClicked: root.island.show(row.block.id)
                }
            }
            // The rows fade out into the card at an edge that more of them lie past.
            EdgeFade {
                objectName: "historyMoreBelow"
                anchors.bottom: rows.bottom
                shown: root.island.historyMoreBelow(rows.contentY - rows.originY, rows.height, rows.contentHeight)
                toBottom: true
            }
            EdgeFade {
                objectName: "historyMoreAbove"
                anchors.top: rows.top
                shown: root.island.historyMoreAbove(rows.contentY - rows.originY)
                toBottom: false
            }
        }
        Item {
            width: parent.width
            height: mainButton.height + 6
            GhostButton {
                id: mainButton
                objectName: "openMainFromHistory"
                x: 6
                y: 6
                text: "메인 창에서 보기"
                contentItem: Row {
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: mainButton.text
                        font: mainButton.font
                        color: Theme.ink2
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right"
                        pixelSize: 10
                        weight: Font.DemiBold
                        color: Theme.ink2
                    }
                }
                onClicked: {
                    root.island.close()
                    root.island.openMain("")
                }
            }
        }
    }

    // A band at an edge of the list, from clear to the card's white wash over about a row,
    // so that the row cut by the edge fades out plainly whatever part of it lies there, with
    // a hairline on the edge itself.
    component EdgeFade: Rectangle {
        id: fade
        property bool shown: false
        property bool toBottom: true
        readonly property color wash: Qt.tint(Theme.paper, Qt.rgba(1, 1, 1, 0.92))
        width: parent ? parent.width : 0
        height: 60
        visible: shown
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(fade.wash.r, fade.wash.g, fade.wash.b, fade.toBottom ? 0 : 1)
            }
            GradientStop {
                position: 0.5
                color: Qt.rgba(fade.wash.r, fade.wash.g, fade.wash.b, 0.6)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(fade.wash.r, fade.wash.g, fade.wash.b, fade.toBottom ? 1 : 0)
            }
        }
        Rectangle {
            objectName: "edgeLine"
            width: parent.width
            height: 1
            y: fade.toBottom ? parent.height - 1 : 0
            color: Kit.ink(0.08)
        }
    }
}
