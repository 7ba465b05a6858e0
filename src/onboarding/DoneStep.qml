import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding

// The guide's last step: happy eyes, "준비됐어요", where the island sits, the three global
// keys, the setup tasks still open with a fix for each, and "메인 창 열기" (Return). Every
// task card is drawn whole; when they do not all fit, the step scrolls as a whole, its bar
// in sight, above the foot with the button.
Item {
    id: root

    required property OnboardingPages pages

    signal openMain()

    focus: true
    Keys.onReturnPressed: root.openMain()
    Keys.onEnterPressed: root.openMain()

    Flickable {
        id: stepScroll
        objectName: "doneScroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: foot.top
        anchors.bottomMargin: 12
        contentWidth: width
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "doneScrollBar"
            policy: stepScroll.contentHeight > stepScroll.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content
            x: 32
            width: stepScroll.width - 64
            spacing: 0

            GazeHead {
                objectName: "doneEyes"
                Layout.topMargin: 10
                Layout.alignment: Qt.AlignHCenter
                mood: "happy"
                headHeight: 78
            }
            GuideText {
                objectName: "doneTitle"
                Layout.topMargin: 18
                Layout.alignment: Qt.AlignHCenter
                text: "준비됐어요"
                size: 24
                weight: Font.Bold
                tracking: -0.4
            }
            GuideText {
                objectName: "doneLine"
                Layout.topMargin: 6
                Layout.alignment: Qt.AlignHCenter
                text: root.pages !== null ? root.pages.doneLine : ""
                color: Theme.ink2
            }
            Rectangle {
                objectName: "hotKeys"
                Layout.topMargin: 22
                Layout.fillWidth: true
                implicitHeight: keys.implicitHeight
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Kit.ink(0.1)

                Column {
                    id: keys
                    x: 16
                    width: parent.width - 32

                    Repeater {
                        // A chord the desktop refused us is named as such, never shown as a key to press.
                        model: [{ "label": "회의 시작 · 끝내기", "key": KeyText.meeting, "works": KeyText.meetingWorks, "letter": "M" },
                            { "label": "직접 묻기", "key": KeyText.ask, "works": KeyText.askWorks, "letter": "A" },
                            { "label": "메인 창 열기 · 회의 정리", "key": KeyText.openMain, "works": KeyText.openMainWorks, "letter": "T" }]

                        Item {
                            required property var modelData
                            required property int index

                            width: parent ? parent.width : 0
                            height: 44

                            Rectangle {
                                visible: parent.index > 0
                                width: parent.width
                                height: 1
                                color: Theme.hairline
                                opacity: 0.5
                            }
                            GuideText {
                                objectName: "hotKeyLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.label
                                weight: Font.Medium
                            }
                            Keycap {
                                objectName: "hotKeyCap"
                                visible: parent.modelData.works
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.key
                            }
                            GuideText {
                                objectName: "hotKeyRefused"
                                visible: !parent.modelData.works
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: KeyText.refusedText(parent.modelData.letter)
                                size: 12
                                color: Theme.ink3
                            }
                        }
                    }
                }
            }
            // Without a tray item nothing else says where Velmo lives or how it ends.
            GuideText {
                objectName: "noTrayNote"
                visible: root.pages !== null && root.pages.model !== null && !root.pages.model.hasTray
                Layout.topMargin: 14
                Layout.fillWidth: true
                text: root.pages !== null && root.pages.model !== null && !root.pages.model.islandShown
                      ? KeyText.withoutTrayIslandHidden : KeyText.withoutTray
                size: 12.5
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                objectName: "leftovers"
                Layout.topMargin: 20
                Layout.fillWidth: true
                spacing: 8
                visible: root.pages !== null && root.pages.leftovers.length > 0

                GuideText {
                    text: "남은 일"
                    size: 12.5
                    weight: Font.DemiBold
                    color: Theme.ink3
                }
                LeftoverList {
                    id: list
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    // The guide keeps its own size whatever the main window's text size.
                    textScale: 1
                    items: root.pages ? root.pages.leftovers : []
                    onFix: index => root.pages.fixTask(list.items[index].id)
                    onDismiss: index => root.pages.dismissTask(list.items[index].id)
                }
            }
        }
    }
    RowLayout {
        id: foot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.bottomMargin: 22
        spacing: 16

        GuideText {
            objectName: "replayNote"
            Layout.fillWidth: true
            text: "처음 안내는 설정 → 일반 → “처음 안내 다시 보기”에서 다시 볼 수 있어요"
            wrapMode: Text.Wrap
            size: 12
            color: Theme.ink3
        }
        InkButton {
            objectName: "openMainButton"
            text: "메인 창 열기"
            onClicked: root.openMain()
        }
    }
}
