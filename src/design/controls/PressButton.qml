import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// A button that draws nothing of its own: its contentItem (a StrongButton, OutlineButton,
// IconButton, FileChip ...) is the look, and the press shrinks it a little (not under
// reduced motion).
AbstractButton {
    id: control

    readonly property themeAnimation press: Theme.pick(Theme.snappy, Motion.reducesMotion)

    padding: 0
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    background: null

    scale: Kit.press(control.down, Motion.reducesMotion)
    Behavior on scale {
        NumberAnimation {
            duration: control.press.duration
            easing: control.press.easing
        }
    }
}
