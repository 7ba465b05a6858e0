pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Design
import Velmo.Island

// The numbered sources of an answer, flowing over as many rows as they need, and the
// preview of one: the hovered chip's, or in the large layout the first cited one. When
// the hits are only the nearest places a label says so in front of them; chips the answer
// does not cite are dimmed.
Column {
    id: root

    // Card values, in the engine's order.
    property var cards: []
    property bool near: false
    property bool large: false
    // The chips' menus without shadows (a window no compositor blends).
    property bool flat: false
    // One flag per card: the answer does not cite it.
    property var quiet: []
    // The id of the card under the pointer ("" for none).
    property string hovered: ""
    // Chips that appear come in one after another; false for chips there from the start.
    property bool animateEntrance: true

    readonly property int previewIndex: SourceChipRules.previewIndex(cards, quiet, hovered, large)
    property var lastPreviewed: null
    onPreviewIndexChanged: if (previewIndex >= 0) lastPreviewed = cards[previewIndex]
    readonly property themeAnimation fast: Theme.pick(Theme.fast, Motion.reducesMotion)

    function enter(id: string) {
        hovered = id
    }
    function leave(id: string) {
        hovered = SourceChipRules.leave(hovered, id)
    }

    spacing: 10

    Wrap {
        id: flow
        objectName: "chipFlow"
        width: root.width
        spacing: 6

        Text {
            textFormat: Text.PlainText
            objectName: "nearLabel"
            visible: root.near
            text: "가까운 곳"
            font: Theme.chip
            color: Theme.ink3
            height: 28
            verticalAlignment: Text.AlignVCenter
        }
        Repeater {
            // Hidden itself, so the flow gives it no place; its chips are the flow's own.
            visible: false
            model: root.cards

            Chip {
                id: chip
                required property var modelData
                required property int index

                objectName: "chip" + (index + 1)
                n: index + 1
                card: modelData
                flat: root.flat
                below: flow
                on: root.hovered === modelData.id
                // Quiet chips are at half opacity unless hovered; the entrance fades in on top.
                property real dim: SourceChipRules.chipOpacity(root.quiet[index] === true, on)
                property real entrance: 0
                opacity: dim * entrance
                property real grown: Motion.reducesMotion ? 1 : 0.96 + 0.04 * entrance
                scale: grown

                onHoveredChanged: hovered ? root.enter(modelData.id) : root.leave(modelData.id)

                Behavior on dim {
                    NumberAnimation {
                        duration: root.fast.duration
                        easing: root.fast.easing
                    }
                }
                Component.onCompleted: {
                    if (root.animateEntrance)
                        entering.start()
                    else
                        entrance = 1
                }
                SequentialAnimation {
                    id: entering
                    PauseAnimation {
                        duration: Motion.reducesMotion ? 0 : SourceChipRules.entranceDelay(chip.index)
                    }
                    NumberAnimation {
                        target: chip
                        property: "entrance"
                        from: 0
                        to: 1
                        duration: Theme.pick(Theme.grow, Motion.reducesMotion).duration
                        easing: Theme.pick(Theme.grow, Motion.reducesMotion).easing
                    }
                }
            }
        }
    }

    Preview {
        id: preview
        objectName: "preview"
        width: root.width
        visible: opacity > 0
        opacity: root.previewIndex >= 0 ? 1 : 0
        // The last previewed card stays while the preview fades out.
        card: root.previewIndex >= 0 ? root.cards[root.previewIndex] : root.lastPreviewed
        large: root.large
        // Slides in from 6 above while it fades (a plain fade under reduced motion).
        transform: Translate {
            y: Motion.reducesMotion ? 0 : (preview.opacity - 1) * 6
        }
        Behavior on opacity {
            enabled: root.animateEntrance
            NumberAnimation {
                duration: root.fast.duration
                easing: root.fast.easing
            }
        }
    }
}
