pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Design

// Placeholder bars while a question is searched or its answer written: `lines` capsules,
// the last of several shorter, pulsing between two faint inks (still under reduced motion).
Column {
    id: root

    property bool large: false
    property int lines: 1
    // 0 → 1: how far the pulse has gone from the fainter ink to the stronger one.
    property real pulse

    spacing: large ? 12 : 9
    topPadding: 3
    bottomPadding: 3

    SequentialAnimation on pulse {
        // Only while on screen: an endless animation keeps the window drawing.
        running: !Motion.reducesMotion && root.visible && root.Window.visibility !== Window.Hidden
        loops: Animation.Infinite
        NumberAnimation {
            from: 0
            to: 1
            duration: 800
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: 1
            to: 0
            duration: 800
            easing.type: Easing.InOutQuad
        }
    }

    Repeater {
        model: root.lines

        Rectangle {
            objectName: "thinkingBar"
            required property int index
            readonly property bool last: index === root.lines - 1 && root.lines > 1

            width: (root.large ? 600 : 400) * (last ? 0.55 : 0.92)
            height: root.large ? 16 : 11
            radius: height / 2
            color: Kit.ink(Motion.reducesMotion ? 0.045 : 0.045 + 0.045 * root.pulse)
        }
    }
}
