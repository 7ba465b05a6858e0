import QtQuick
import Velmo.Design

// The blooming state of a small control: while `active` the control is invisible, scaled
// by `budScale` about its centre and blurred by `blur`; otherwise it is the control itself.
// A host animates a change of `active` by setting `animated`, `motion` (a theme animation)
// and `delay` (ms) before changing it. The blur is the control drawn into a coarser layer
// with a transparent margin and smoothed back up, as the kit's blur-in does.
Item {
    id: root

    property bool active: false
    property real blur: 0
    property real budScale: 1
    property bool animated: false
    property themeAnimation motion: Theme.reduced
    property int delay: 0
    default property alias content: box.data
    // The control still shows (also while it fades out).
    readonly property bool showing: box.opacity > 0

    implicitWidth: box.childrenRect.width
    implicitHeight: box.childrenRect.height

    Item {
        id: box
        width: root.width
        height: root.height
        scale: root.active ? root.budScale : 1
        opacity: root.active ? 0 : 1
        property real blurNow: root.active ? root.blur : 0
        readonly property real coarseness: 1 + blurNow / 2

        layer.enabled: blurNow > 0
        layer.smooth: true
        layer.sourceRect: Qt.rect(-blurNow, -blurNow, width + 2 * blurNow, height + 2 * blurNow)
        layer.textureSize.width: Math.max(1, Math.round((width + 2 * blurNow) / coarseness))
        layer.textureSize.height: Math.max(1, Math.round((height + 2 * blurNow) / coarseness))

        Behavior on scale {
            enabled: root.animated
            SequentialAnimation {
                PauseAnimation { duration: root.delay }
                NumberAnimation {
                    duration: root.motion.duration
                    easing: root.motion.easing
                }
            }
        }
        Behavior on opacity {
            enabled: root.animated
            SequentialAnimation {
                PauseAnimation { duration: root.delay }
                NumberAnimation {
                    duration: root.motion.duration
                    easing: root.motion.easing
                }
            }
        }
        Behavior on blurNow {
            enabled: root.animated
            SequentialAnimation {
                PauseAnimation { duration: root.delay }
                NumberAnimation {
                    duration: root.motion.duration
                    easing: root.motion.easing
                }
            }
        }
    }
}
