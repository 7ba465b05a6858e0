import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// The fixed row above the page: on a running meeting the end button and its key; on a
// saved one copy, share and the menu (pin, save, delete the recording, delete the meeting).
Item {
    id: root

    property MeetingPageModel page

    signal askDeleteSound
    signal askDelete

    implicitHeight: 52

    Row {
        objectName: "liveControls"
        visible: root.page?.live ?? false
        anchors.right: parent.right
        anchors.rightMargin: 14 + 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        PressButton {
            objectName: "endButton"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.page.stop()
            contentItem: OutlineButton { label: "끝내기"; tint: Theme.ink }
        }
        Keycap {
            objectName: "endKey"
            anchors.verticalCenter: parent.verticalCenter
            text: KeyText.meeting
        }
    }

    Row {
        objectName: "savedControls"
        visible: !(root.page?.live ?? true)
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        PressButton {
            id: copyButton
            objectName: "copyButton"
            hoverEnabled: true
            KitToolTip {
                visible: copyButton.hovered
                text: "회의 정리를 Markdown으로 복사해요"
                delay: 600
            }
            onClicked: root.page.copyPage()
            contentItem: IconButton { symbol: root.page?.copied === "page" ? "checkmark" : "doc.on.doc" }
        }
        PressButton {
            id: shareButton
            objectName: "shareButton"
            hoverEnabled: true
            KitToolTip {
                visible: shareButton.hovered
                text: "회의 정리를 메일·메모·메시지로 보내요"
                delay: 600
            }
            onClicked: root.page.share()
            contentItem: IconButton { symbol: "square.and.arrow.up" }
        }
        PressButton {
            id: more
            objectName: "moreButton"
            onClicked: menu.open()
            contentItem: IconButton { symbol: "ellipsis" }

            KitMenu {
                id: menu
                objectName: "moreMenu"
                y: more.height
                KitMenuItem {
                    objectName: "pinItem"
                    text: root.page?.pinned ? "고정 풀기" : "목록 위에 고정"
                    onTriggered: root.page.togglePin()
                }
                KitMenuItem {
                    objectName: "saveItem"
                    text: "Markdown 파일로 저장…"
                    onTriggered: root.page.save()
                }
                KitMenuItem {
                    objectName: "deleteSoundItem"
                    visible: root.page?.soundState === "available"
                    height: visible ? implicitHeight : 0
                    text: "녹음만 지우기…"
                    destructive: true
                    onTriggered: root.askDeleteSound()
                }
                KitMenuItem {
                    objectName: "deleteItem"
                    text: "이 회의 지우기…"
                    destructive: true
                    onTriggered: root.askDelete()
                }
            }
        }
    }
}
