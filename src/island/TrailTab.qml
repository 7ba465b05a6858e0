import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// One tab of the trail: a recent question on one line (at most 96 wide), white on the
// trail's dark highlight while its answer is on the card, with a green dot while it is the
// shown answer the card returns to after a peek. Hovering peeks, clicking keeps.
AbstractButton {
    id: control

    required property var tab
    signal look
    signal keep

    text: tab.question
    implicitWidth: Math.min(implicitContentWidth, 96) + leftPadding + rightPadding
    implicitHeight: 26
    padding: 0
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = control.height / 2
            const x = Math.max(r, Math.min(control.width - r, point.x))
            const dx = point.x - x
            const dy = point.y - r
            return dx * dx + dy * dy <= r * r
        }
    }

    background: Rectangle {
        radius: height / 2
        color: control.hovered && !control.tab.on ? Theme.fillHover : "transparent"
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: ScaledFont.font(12, Font.Medium, ScaledFont.Default, false, 1)
        color: control.tab.on ? "white" : control.hovered ? Theme.ink : Theme.ink2
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    Rectangle {
        objectName: "waitingDot"
        visible: control.tab.waiting
        x: control.width - width - 1
        y: 1
        width: 7
        height: 7
        radius: 3.5
        color: Theme.live
    }

    KitToolTip {
        visible: control.hovered
        text: control.tab.question
    }

    onHoveredChanged: if (hovered) control.look()
    onClicked: control.keep()
}
