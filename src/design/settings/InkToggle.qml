import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The settings switch: a 30 × 18 capsule, ink when on, faint when off, with a white knob
// that moves to the on or off end. A click flips `checked`; a disabled toggle draws at
// 0.4 and ignores clicks. It takes no keyboard focus of its own.
AbstractButton {
    id: control

    readonly property themeAnimation motion: Theme.pick(Theme.snappy, Motion.reducesMotion)

    checkable: true
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: 30
    implicitHeight: 18
    opacity: enabled ? 1 : 0.4
    background: null

    contentItem: Item {
        implicitWidth: 30
        implicitHeight: 18

        Rectangle {
            objectName: "toggleTrack"
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? Theme.ink : Kit.ink(0.14)
            Behavior on color {
                ColorAnimation {
                    duration: control.motion.duration
                    easing: control.motion.easing
                }
            }
        }
        Rectangle {
            objectName: "toggleKnob"
            x: control.checked ? 14 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: Theme.knob

            // The knob's shadow: half a point down, a point of blur.
            Rectangle {
                z: -1
                x: -0.5
                y: 0
                width: 15
                height: 15
                radius: width / 2
                color: Theme.knobShadow
                opacity: 0.6
            }

            Behavior on x {
                NumberAnimation {
                    duration: control.motion.duration
                    easing: control.motion.easing
                }
            }
        }
    }
}
