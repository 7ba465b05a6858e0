import QtQuick
import Velmo.Design
import Velmo.Island

// How the running bar's hover controls come and go: a control blooms in from half its
// size, blurred, after a short stagger (`index` 0 or 1), and shrinks away blurred-free to
// 0.8 when it leaves; under reduced motion it only fades. It keeps its place while it
// fades out and gives it up when gone.
Bud {
    id: root

    property bool present: false
    property int index: 0
    readonly property bool reduced: Motion.reducesMotion

    visible: present || showing
    Component.onCompleted: active = !present

    onPresentChanged: {
        animated = false
        if (present) {
            blur = reduced ? 0 : 4
            budScale = reduced ? 1 : 0.5
            active = true
            motion = reduced ? Theme.reduced : Theme.grow
            delay = reduced ? 0 : (index + 1) * 35
        } else {
            blur = 0
            budScale = reduced ? 1 : 0.8
            motion = reduced ? Theme.reduced : Theme.vanish
            delay = 0
        }
        animated = true
        active = !present
    }
}
