import QtQuick
import Velmo.Design
import Velmo.Island

// The written answer in the answer card: it comes in from blurred and hidden to sharp
// (only a fade under reduced motion), in the answer font with its marks raised.
BlurIn {
    id: root

    property string answer
    property bool large: false

    // Under reduced motion the answer only fades in.
    radius: Motion.reducesMotion ? 0 : 8
    active: true
    implicitHeight: text.implicitHeight

    // From the next frame on: blurred and hidden first, so the change animates.
    Timer {
        interval: 0
        running: true
        onTriggered: root.active = false
    }

    CitedText {
        id: text
        objectName: "answerText"
        width: root.width
        answer: root.answer
        size: root.large ? 26 : 16
        font: root.large ? Theme.answerLarge : Theme.answer
        lineSpacing: root.large ? 6 : 3
        tracking: -0.2
        rightPadding: 24
    }
}
