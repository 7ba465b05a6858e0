import QtQuick
import Velmo.Design
import Velmo.MainWindow

// While the sidebar is hidden: the start button and the button that brings the list back,
// at the window's top left.
Item {
    id: root

    property MainViewModel main

    x: 12
    height: 52
    width: row.implicitWidth

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        PressButton {
            id: hiddenStart
            objectName: "hiddenStart"
            anchors.verticalCenter: parent.verticalCenter
            // Dimmed but still hovered while no meeting may start, so its hint can say why.
            enabled: !root.main.running
            opacity: root.main.running || root.main.startBlocker !== "" ? 0.25 : 1
            hoverEnabled: true
            onClicked: root.main.start()
            KitToolTip {
                visible: hiddenStart.hovered && hiddenStart.enabled
                delay: 600
                text: root.main.startBlocker !== "" ? root.main.startBlocker
                    : KeyText.meetingWorks ? "마지막에 고른 방식(대면·원격)으로 회의를 시작해요 (" + KeyText.meeting + ")"
                    : "마지막에 고른 방식(대면·원격)으로 회의를 시작해요"
            }
            contentItem: StrongButton {
                label: "회의 시작"
                icon: "plus"
            }
        }
        PressButton {
            id: showSidebar
            objectName: "showSidebar"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.main.showSidebar()
            KitToolTip {
                visible: showSidebar.hovered
                delay: 600
                text: "회의 목록 펼치기"
            }
            contentItem: IconButton {
                symbol: "sidebar.left"
            }
        }
    }
}
