import QtQuick
import Velmo.Design
import Velmo.Island

// The written answer arriving in a card already on screen: it comes in from blurred and
// hidden to sharp (only a fade under reduced motion).
BlurIn {
    id: root

    property string answer
    property bool large: false

    // Under reduced motion the answer only fades in.
    radius: Motion.reducesMotion ? 0 : 8
    active: true
    implicitHeight: body.implicitHeight

    // From the next frame on: blurred and hidden first, so the change animates.
    Timer {
        interval: 0
        running: true
        onTriggered: root.active = false
    }

    AnswerBody {
        id: body
        objectName: "answerText"
        width: root.width
        answer: root.answer
        large: root.large
    }
}
