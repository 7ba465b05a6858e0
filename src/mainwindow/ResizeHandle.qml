import QtQuick
import Velmo.Design
import Velmo.MainWindow

// The sidebar's resize handle: a 9-wide strip over the boundary, `edge` of it on the
// sidebar's side, with the line on the boundary itself.
// A drag resizes (or hides, below 150) the sidebar from the width it had when the drag
// began; a double click puts the width back to 300.
Item {
    id: root

    property MainViewModel main

    readonly property real edge: 4

    width: 9

    Rectangle {
        objectName: "handleLine"
        x: root.edge
        width: 1
        height: parent.height
        color: root.main?.dragging ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.2) : Theme.hairline
    }

    MouseArea {
        id: area
        objectName: "handleArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        preventStealing: true
        property real pressX: 0
        property bool moved: false
        onPressed: mouse => {
            pressX = mapToGlobal(mouse.x, mouse.y).x
            moved = false
        }
        onPositionChanged: mouse => {
            if (!pressed)
                return
            const dx = mapToGlobal(mouse.x, mouse.y).x - pressX
            if (!moved && Math.abs(dx) < 1)
                return
            moved = true
            root.main.dragChanged(dx)
        }
        onReleased: root.main.dragEnded()
        onCanceled: root.main.dragEnded()
        onDoubleClicked: root.main.resetSidebarWidth()
        KitToolTip {
            visible: area.containsMouse && !area.pressed
            delay: 800
            text: "끌어서 너비를 바꿔요. 두 번 클릭하면 원래 너비로 돌아가요."
        }
    }
}
