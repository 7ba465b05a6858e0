import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// The pill's content while a meeting runs and no question is on show: the level dot, the
// status (or the warning, with its help as tooltip), the meeting clock, the pause and end
// controls while the pointer rests on the pill, and the history chip.
Row {
    id: root

    required property IslandModel island
    property bool hovered: false

    spacing: 8

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        Rectangle {
            objectName: "levelDot"
            anchors.fill: parent
            radius: 3
            color: root.island.dotColor
            scale: root.island.dotScale
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "status"
        anchors.verticalCenter: parent.verticalCenter
        text: root.island.statusText
        font: Theme.chip
        color: Theme.ink2
        maximumLineCount: 1

        HoverHandler {
            id: statusHover
        }
        KitToolTip {
            visible: statusHover.hovered && root.island.warningHelp !== ""
            text: root.island.warningHelp
        }
    }
    Item {
        visible: root.island.hasStartedAt
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: clock.implicitHeight
        Text {
            id: clock
            textFormat: Text.PlainText
            objectName: "clock"
            text: root.island.clockText
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, true, 1)
            color: Theme.ink3
        }
        Timer {
            interval: 1000
            repeat: true
            running: parent.visible
            triggeredOnStart: true
            onTriggered: root.island.tick()
        }
    }
    BudIn {
        anchors.verticalCenter: parent.verticalCenter
        present: root.hovered
        index: 0
        PillIcon {
            objectName: "pauseButton"
            symbol: root.island.stateKind === "paused" ? "play.fill" : "pause.fill"
            help: "잠깐 멈추기 / 다시 듣기"
            onClicked: root.island.togglePause()
        }
    }
    BudIn {
        anchors.verticalCenter: parent.verticalCenter
        present: root.hovered
        index: 1
        PillIcon {
            objectName: "stopButton"
            symbol: "stop.fill"
            help: KeyText.meetingWorks ? "회의 끝내기 " + KeyText.meeting : "회의 끝내기"
            onClicked: root.island.stop()
        }
    }
    HistoryChip {
        objectName: "runningHistoryChip"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.island.runningChip
        island: root.island
    }
}
