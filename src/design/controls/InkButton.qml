import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The strong filled button: a white label on an ink capsule, exactly 32 high. While held
// down the capsule darkens to 0.8 and the whole button shrinks a little with the same
// press animation (under reduced motion it keeps its size and only darkens).
Button {
    id: control

    readonly property themeAnimation press: Theme.pick(Theme.snappy, Motion.reducesMotion)

    font: Theme.button
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32

    scale: Kit.press(control.down, Motion.reducesMotion)
    Behavior on scale {
        NumberAnimation {
            duration: control.press.duration
            easing: control.press.easing
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: Theme.onStrong
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 32
        radius: height / 2
        color: Theme.ink
        opacity: control.down ? 0.8 : 1
        Behavior on opacity {
            NumberAnimation {
                duration: control.press.duration
                easing: control.press.easing
            }
        }
    }
}
