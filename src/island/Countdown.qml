import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// The pill's content while a heard end of the meeting is about to close it: the seconds
// left, a button that keeps the meeting going, and one that ends it now.
Row {
    id: root

    required property IslandModel island

    spacing: 8

    Text {
        textFormat: Text.PlainText
        objectName: "countdown"
        anchors.verticalCenter: parent.verticalCenter
        text: root.island.closingText
        font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, true, 1)
        color: Theme.ink2
        maximumLineCount: 1

        Timer {
            interval: 1000
            repeat: true
            running: root.visible
            triggeredOnStart: true
            onTriggered: root.island.tick()
        }
    }
    AbstractButton {
        id: keep
        objectName: "keepGoing"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: 24
        padding: 0
        leftPadding: 9
        rightPadding: 9
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: height / 2
            color: Theme.fill
        }
        contentItem: Text {
            textFormat: Text.PlainText
            text: "계속 듣기"
            font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, 1)
            color: Theme.ink2
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        KitToolTip {
            visible: keep.hovered
            text: "회의를 이어서 들어요. 질문이 나오거나 잠깐 조용해도 회의를 끝내지 않아요."
        }
        onClicked: root.island.keepGoing()
    }
    PillIcon {
        objectName: "endNow"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "stop.fill"
        help: KeyText.meetingWorks ? "지금 끝내기 " + KeyText.meeting : "지금 끝내기"
        onClicked: root.island.stop()
    }
}
