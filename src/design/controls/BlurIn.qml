import QtQuick
import Qt5Compat.GraphicalEffects
import Velmo.Design

// Blur-and-fade for content that comes and goes: while `active` the content is invisible
// and blurred by `radius` (edges fading into what lies behind). The opacity changes with
// an ease-out of 0.18 s, the blur with one of 0.3 s, so appearing content is opaque
// before it is sharp. Callers under reduced motion use plain opacity instead.
Item {
    id: root

    property bool active: false
    property real radius: 8
    default property alias content: holder.data

    readonly property var fade: Kit.easeOut(0.18)
    readonly property var sharpen: Kit.easeOut(0.3)
    property real blur: active ? radius : 0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: active ? 0 : 1

    Behavior on opacity {
        NumberAnimation {
            duration: root.fade.duration
            easing: root.fade.easing
        }
    }
    Behavior on blur {
        NumberAnimation {
            duration: root.sharpen.duration
            easing: root.sharpen.easing
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        visible: root.blur <= 0
    }

    FastBlur {
        anchors.fill: holder
        source: holder
        radius: root.blur
        transparentBorder: true
        visible: root.blur > 0
    }
}
