import QtQuick
import QtQuick.Layouts
import Velmo.Design

// The narrow window's top bar: the list button naming what the page shows (it opens the
// meeting list as a dropdown), the start button and the settings button. Its sizes do not
// follow the text size.
Item {
    id: root

    property string title
    property bool open: false
    property bool running: false
    // Why no meeting may start, or empty.
    property string startBlocker: ""
    property bool attention: false

    signal toggle()
    signal start()
    signal settings()

    height: 52

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.hairline
    }

    PressButton {
        id: listButton
        objectName: "listButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, startButton.x - 8 - x))
        onClicked: root.toggle()
        KitToolTip {
            visible: listButton.hovered
            delay: 600
            text: "회의 목록"
        }
        contentItem: Rectangle {
            implicitWidth: children[0].implicitWidth + 20
            implicitHeight: 30
            radius: 8
            color: root.open ? Theme.fillHover : Theme.fill
            clip: true
            // When the bar is short of room the title gives way, ending in "…"; the
            // chevron and the dot after it always show.
            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                SymbolImage {
                    name: "sidebar.left"
                    pixelSize: 13
                    weight: Font.Medium
                    color: Theme.ink2
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "compactTitle"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: root.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, 1)
                    color: Theme.ink
                }
                SymbolImage {
                    objectName: "chevron"
                    name: "chevron.down"
                    pixelSize: 9.5
                    weight: Font.Bold
                    color: Theme.ink3
                    rotation: root.open ? 180 : 0
                }
                Rectangle {
                    objectName: "attentionDot"
                    visible: root.attention
                    Layout.preferredWidth: 6
                    Layout.preferredHeight: 6
                    radius: 3
                    color: Theme.warn
                }
            }
        }
    }

    PressButton {
        id: startButton
        objectName: "startButton"
        anchors.right: settingsButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        // Dimmed but still hovered while no meeting may start, so its hint can say why.
        enabled: !root.running
        opacity: root.running || root.startBlocker !== "" ? 0.25 : 1
        hoverEnabled: true
        onClicked: root.start()
        KitToolTip {
            visible: startButton.hovered && startButton.enabled
            delay: 600
            text: root.startBlocker !== "" ? root.startBlocker
                : KeyText.meetingWorks ? "마지막에 고른 방식(대면·원격)으로 회의를 시작해요 (" + KeyText.meeting + ")"
                : "마지막에 고른 방식(대면·원격)으로 회의를 시작해요"
        }
        contentItem: StrongButton {
            label: "회의 시작"
            icon: "plus"
        }
    }

    PressButton {
        id: settingsButton
        objectName: "settingsButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        onClicked: root.settings()
        KitToolTip {
            visible: settingsButton.hovered
            delay: 600
            text: "설정 (" + KeyText.settings + ")"
        }
        contentItem: IconButton {
            symbol: "gearshape"
        }
    }
}
