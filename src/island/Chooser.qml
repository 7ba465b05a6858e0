import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Island

// The panel under the idle pill: which kind of meeting starts (in person or remote), with
// asking directly and opening the main window beside it, and why the last meeting failed
// when it did. Exactly 520 wide; it grows with a long failure message.
Item {
    id: root

    required property IslandModel island

    implicitWidth: 520
    implicitHeight: column.implicitHeight + 36

    ColumnLayout {
        id: column
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 14

        Rectangle {
            objectName: "failureBox"
            visible: root.island.stateKind === "failed"
            Layout.fillWidth: true
            implicitHeight: failure.implicitHeight + 24
            radius: 14
            color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.08)
            Text {
                id: failure
                textFormat: Text.PlainText
                objectName: "failureText"
                x: 12
                y: 12
                width: parent.width - 24
                text: root.island.stateText
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, 1)
                color: Theme.ink
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            objectName: "startBlockerBox"
            visible: root.island.startBlocker !== ""
            Layout.fillWidth: true
            implicitHeight: blocker.implicitHeight + 24
            radius: 14
            // A start that waits for the saved meetings is no fault: a plain box says it.
            color: root.island.startWaits ? Theme.fill : Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.08)
            Text {
                id: blocker
                textFormat: Text.PlainText
                objectName: "startBlockerText"
                x: 12
                y: 12
                width: parent.width - 24
                text: root.island.startBlocker
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, 1)
                color: Theme.ink
                wrapMode: Text.Wrap
            }
        }
        Text {
            textFormat: Text.PlainText
            text: "어떤 회의인가요?"
            font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, 1)
            color: Theme.ink2
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ModeTile {
                objectName: "inPersonTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                symbol: "person.2.fill"
                title: "대면 회의"
                detail: "회의실 대화를 마이크로 들어요. 답 카드는 30초 동안 보이고, 크게 볼 수도 있어요."
                enabled: root.island.startBlocker === ""
                opacity: enabled ? 1 : 0.4
                onClicked: root.island.start("inperson")
            }
            ModeTile {
                objectName: "remoteTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                symbol: "video.fill"
                title: "원격 회의"
                detail: "회의 앱 소리와 내 마이크를 같이 들어요."
                enabled: root.island.startBlocker === ""
                opacity: enabled ? 1 : 0.4
                onClicked: root.island.start("remote")
            }
        }
        // The buttons; without a tray, quitting is one of them.
        Flow {
            id: buttons
            objectName: "chooserButtons"
            Layout.fillWidth: true
            spacing: 10
            HintButton {
                objectName: "askDirectly"
                text: "직접 묻기"
                hint: KeyText.askWorks ? KeyText.ask : ""
                onClicked: root.island.beginAsking()
            }
            HintButton {
                objectName: "openMain"
                text: "메인 창 열기"
                hint: KeyText.openMainWorks ? KeyText.openMain : ""
                onClicked: {
                    root.island.close()
                    root.island.openMain("")
                }
            }
            // Without a tray this is the one place to quit from.
            HintButton {
                objectName: "quitVelmo"
                visible: !root.island.hasTray
                text: "Velmo 종료"
                onClicked: root.island.quit()
            }
        }
    }
}
