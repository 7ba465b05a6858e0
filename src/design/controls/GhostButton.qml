import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The quiet button: a grey label on a faint capsule, exactly 28 high. The capsule darkens
// while the pointer is over it or the button is held down; a change from pressing follows
// the press animation, one from the pointer entering or leaving is immediate.
Button {
    id: control

    readonly property themeAnimation press: Theme.pick(Theme.snappy, Motion.reducesMotion)
    // Whether the pointer is over the button.
    readonly property alias hoveredByPointer: pointer.hovered
    property bool fillFollowsPress: false
    property color fillColor: Theme.fill

    function refreshFill(byPress: bool) {
        fillFollowsPress = byPress
        fillColor = (pointer.hovered || control.down) ? Theme.fillHover : Theme.fill
    }

    font: Theme.chip
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 28

    scale: Kit.press(control.down, Motion.reducesMotion)
    Behavior on scale {
        NumberAnimation {
            duration: control.press.duration
            easing: control.press.easing
        }
    }

    onDownChanged: refreshFill(true)
    Component.onCompleted: refreshFill(false)

    HoverHandler {
        id: pointer
        onHoveredChanged: control.refreshFill(false)
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: Theme.ink2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 28
        radius: height / 2
        color: control.fillColor
        Behavior on color {
            enabled: control.fillFollowsPress
            ColorAnimation {
                duration: control.press.duration
                easing: control.press.easing
            }
        }
    }
}
