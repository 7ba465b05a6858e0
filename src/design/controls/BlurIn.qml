import QtQuick
import Velmo.Design

// Blur-and-fade for content that comes and goes: while `active` the content is invisible
// and blurred by `radius`. The opacity changes with an ease-out of 0.18 s, the blur with
// one of 0.3 s, so appearing content is opaque before it is sharp. The blur is the
// content drawn into a coarser layer with a transparent margin of the radius around it
// and smoothed back up, so its edges fade into what lies behind. Callers under reduced
// motion use plain opacity instead.
Item {
    id: root

    property bool active: false
    property real radius: 8
    default property alias content: holder.data

    readonly property themeAnimation fade: Kit.easeOut(0.18)
    readonly property themeAnimation sharpen: Kit.easeOut(0.3)
    property real blur: active ? radius : 0
    readonly property real coarseness: 1 + blur / 2

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: active ? 0 : 1

    layer.enabled: blur > 0
    layer.smooth: true
    layer.sourceRect: Qt.rect(-blur, -blur, width + 2 * blur, height + 2 * blur)
    layer.textureSize.width: Math.max(1, Math.round((width + 2 * blur) / coarseness))
    layer.textureSize.height: Math.max(1, Math.round((height + 2 * blur) / coarseness))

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
    }
}
