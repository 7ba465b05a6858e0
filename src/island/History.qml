pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.Island

// The panel listing every question of the running meeting, newest first: a header with
// the count, the rows (as tall as they are, up to 340, then scrolling without a visible
// bar) and a button that leaves for the main window. Exactly 520 wide.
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
}
