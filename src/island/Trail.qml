pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.Island

// The row of tabs beside the pill, one per recent question in the order the meeting gives
// them. One dark highlight sits behind the tab whose answer the card displays and glides
// from tab to tab when that changes (a short ease-out under reduced motion).
Item {
    id: root

    required property IslandModel island
    readonly property themeAnimation glide: Theme.pick(Theme.glide, Motion.reducesMotion)
    property int onIndex: {
        const tabs = island.trail
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].on)
                return i
        return -1
    }
    readonly property Item onTab: onIndex >= 0 && tabs.count > onIndex ? tabs.itemAt(onIndex) : null

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        id: highlight
        objectName: "trailHighlight"
        visible: root.onTab !== null
        x: root.onTab ? 4 + root.onTab.x : 0
        y: 4
        width: root.onTab ? root.onTab.width : 0
        height: 26
        radius: 13
        color: Theme.ink
        // Glides only between tabs; it appears where it belongs.
        property bool gliding: false
        onVisibleChanged: gliding = false
        Behavior on x {
            enabled: highlight.gliding
            NumberAnimation {
                duration: root.glide.duration
                easing: root.glide.easing
            }
        }
        Behavior on width {
            enabled: highlight.gliding
            NumberAnimation {
                duration: root.glide.duration
                easing: root.glide.easing
            }
        }
    }
    onOnIndexChanged: if (onIndex >= 0 && highlight.visible) highlight.gliding = true

    Row {
        id: row
        x: 4
        y: 4
        spacing: 2
        Repeater {
            id: tabs
            // By position, so a tab (and the pointer's hover on it) outlives a change of
            // the meeting's values.
            model: root.island.trailTabs
            delegate: TrailTab {
                id: trailTab
                onLook: root.island.look(trailTab.tab.id)
                onKeep: root.island.show(trailTab.tab.id)
            }
        }
    }
}
