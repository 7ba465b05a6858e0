import QtQuick
import Velmo.Design
import Velmo.Island

// The pill's row for the question on show: who asked it (a known voice's mark and name,
// else where it came from), the question on one line, and the history chip once the
// meeting has two questions.
Row {
    id: root

    required property IslandModel island
    readonly property var block: island.current

    spacing: 8

    Row {
        visible: root.block.hasAsker
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        SpeakerDot {
            anchors.verticalCenter: parent.verticalCenter
            mark: root.block.askerMark
            colorIndex: root.block.askerColor
            size: 18
        }
        Text {
            textFormat: Text.PlainText
            objectName: "askerName"
            anchors.verticalCenter: parent.verticalCenter
            text: root.block.askerName
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, 1)
            color: root.block.askerNamed ? Theme.ink2 : Theme.ink3
            maximumLineCount: 1
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "originLabel"
        visible: !root.block.hasAsker
        anchors.verticalCenter: parent.verticalCenter
        text: root.block.originLabel
        font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, 1)
        color: Theme.ink3
        maximumLineCount: 1
    }
    Text {
        textFormat: Text.PlainText
        objectName: "question"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 370)
        text: root.block.question
        font: Theme.question
        color: Theme.ink
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    HistoryChip {
        objectName: "blockHistoryChip"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.island.blockRowChip
        island: root.island
    }
}
