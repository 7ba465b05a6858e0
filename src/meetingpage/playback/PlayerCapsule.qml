import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Velmo.Design
import Velmo.MeetingPage

// The playback control floating at the bottom of a saved meeting's page, in one of three
// faces: the dimmed notice while another meeting runs, the full player while the player
// holds this meeting, else the listen button.
Item {
    id: root

    property MeetingPageModel page
    readonly property var player: page ? page.player : null
    readonly property string face: CapsuleRules.face(page ? page.running : false,
                                                     player ? player.meetingID : "",
                                                     page ? page.meetingId : "")

    readonly property var content: face === "notice" ? noticeFace : face === "player" ? fullFace : listenFace
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    // Shadow, paper capsule and hairline.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.paper
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.1)
    }

    Item {
            id: noticeFace
            objectName: "capsuleNotice"
            visible: root.face === "notice"
            implicitWidth: noticeRow.implicitWidth + 20
            implicitHeight: noticeRow.implicitHeight + 12
            Row {
                id: noticeRow
                x: 6
                y: 6
                spacing: 9
                PlayCircle { size: 28; opacity: 0.4 }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "회의가 끝나면 들을 수 있어요"
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
            }
        }

        PressButton {
            id: listenFace
            objectName: "listenButton"
            visible: root.face === "listen"
            onClicked: root.page.listen()
            contentItem: Item {
                implicitWidth: children[0].implicitWidth + 20
                implicitHeight: children[0].implicitHeight + 12
                Row {
                    x: 6
                    y: 6
                    spacing: 9
                    PlayCircle { size: 28 }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "녹음 듣기"
                        font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "listenLength"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        text: root.page ? root.page.listenLength : ""
                        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                        color: Theme.ink3
                    }
                }
            }
        }

        Item {
            id: fullFace
            objectName: "capsulePlayer"
            visible: root.face === "player"
            implicitWidth: fullRow.implicitWidth + 16
            implicitHeight: fullRow.implicitHeight + 12
            RowLayout {
                id: fullRow
                x: 6
                y: 6
                spacing: 12
                PressButton {
                    id: playButton
                    objectName: "toggleButton"
                    onClicked: root.player.toggle()
                    KitToolTip {
                        visible: playButton.hovered
                        text: root.player && root.player.playing ? "멈춰요" : "이어서 들어요"
                        delay: 600
                    }
                    contentItem: PlayCircle { size: 30; playing: root.player ? root.player.playing : false }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "heardSpeaker"
                    visible: text !== ""
                    text: root.page ? root.page.heardSpeaker : ""
                    font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                ProgressBar {
                    objectName: "progressBar"
                    Layout.minimumWidth: 60
                    Layout.maximumWidth: 220
                    Layout.preferredWidth: 220
                    position: root.player ? root.player.positionMs : 0
                    duration: root.player ? root.player.durationMs : 0
                    onSeek: ms => root.player.seek(ms)
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "playTimes"
                    text: root.player ? CapsuleRules.timeLabel(root.player.positionMs) + " / "
                                        + CapsuleRules.timeLabel(root.player.durationMs) : ""
                    font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                    color: Theme.ink3
                }
                PressButton {
                    id: speedButton
                    objectName: "rateButton"
                    onClicked: root.player.nextRate()
                    KitToolTip {
                        visible: speedButton.hovered
                        text: "빠르기"
                        delay: 600
                    }
                    contentItem: Rectangle {
                        implicitWidth: Math.max(34, children[0].implicitWidth + 14)
                        implicitHeight: 22
                        radius: 11
                        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.06)
                        Text {
                            textFormat: Text.PlainText
                            objectName: "rateLabel"
                            anchors.centerIn: parent
                            text: CapsuleRules.rateLabel(root.player ? root.player.rate : 1)
                            font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, true, TextScale.scale)
                            color: Theme.ink2
                        }
                    }
                }
            }
        }
}
