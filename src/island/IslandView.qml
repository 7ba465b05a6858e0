import QtQuick
import Velmo.Design
import Velmo.Island

// Everything the island draws: the pill row (the pill with its round open and close
// buttons beside it), the trail of recent questions while an answer is open, and below
// them the chooser, the history or the answer card. It reports its size (`sized`) and the
// frames of its visible parts in its own space (`frames`, a DrawnFrames) to whoever
// places the panel. The meeting changes only through the island model's operations.
Item {
    id: root

    property IslandModel island
    // The frames of the drawn parts, in this item's space (origin top left).
    readonly property alias frames: drawnFrames

    // The close button: the shell should stop keeping the island on screen.
    signal hideRequested
    // The island's content size changed.
    signal sized(size size)

    readonly property bool reduced: Motion.reducesMotion
    // The round buttons show while the pointer rests on the pill, nothing is typed and no
    // end countdown runs; the close button only while no meeting runs.
    readonly property bool showOpen: island.pillHovered && !island.asking && !island.hasClosingAt
    readonly property bool showClose: showOpen && !island.isRunning
    // While the pointer rests on the running bar the row keeps its width, unless the pill
    // outgrows it: the row then grows on both sides by what the pill and the open button
    // need past its end, the pill staying where it is.
    readonly property bool keepsWidth: keeps()
    // The pill's width, taken at each change while the width is not kept; until the first
    // such change the row simply follows the pill.
    property real restingWidth: pill.implicitWidth
    readonly property real rowGrowth: island.pillRowGrowth(pill.implicitWidth, keepsWidth ? restingWidth : -1,
                                                           showOpen ? openButton.room : 0)

    // Read from the model at the moment of asking, so that a width change caused by the
    // same hover never slips in before the rule holds.
    function keeps(): bool {
        return island.pillHovered && !island.asking && !island.hasClosingAt && island.stateKind !== "failed"
            && !island.hasCurrent && island.isRunning
    }
    function openMain() {
        const id = island.hasCurrent ? island.current.id : ""
        island.close()
        island.openMain(id)
    }
    function closeIsland() {
        island.close()
        root.hideRequested()
    }

    // Which part lies below the pill row: "chooser", "history", "answer" or "".
    readonly property string belowKind: {
        const kind = island.shownKind
        if (kind === "chooser" || kind === "history")
            return kind
        if (kind === "answer" && island.hasCurrent)
            return "answer"
        return ""
    }
    // The last part shown below, kept while it fades out.
    property string lastBelow: ""
    onBelowKindChanged: if (belowKind !== "") lastBelow = belowKind
    readonly property bool trailShown: island.shownKind === "answer" && island.trail.length > 0
    // Whether a compositing manager draws the window (it blends a fading part with the
    // desktop); without one a part fades against its glass's colour (IslandFade).
    readonly property bool composited: !cardGlass.flat

    // The animation of the latest change of the model, by what changed.
    property themeAnimation motion: Theme.pick(Theme.settle, reduced)
    readonly property string watchPeeking: island.peeking
    readonly property string watchShown: island.shownKind + "/" + island.shownId
    readonly property bool watchAsking: island.asking
    readonly property bool watchPresenting: island.presenting
    readonly property string watchPhase: island.hasCurrent ? island.current.phase : ""
    readonly property string watchAnswer: island.hasCurrent ? island.current.block.answer : ""
    onWatchPeekingChanged: motion = Theme.pick(Theme.peek, reduced)
    onWatchShownChanged: motion = Theme.pick(Theme.grow, reduced)
    onWatchAskingChanged: motion = Theme.pick(Theme.settle, reduced)
    onWatchPresentingChanged: motion = Theme.pick(Theme.settle, reduced)
    onWatchPhaseChanged: motion = Theme.pick(Theme.settle, reduced)
    onWatchAnswerChanged: motion = Theme.pick(Theme.settle, reduced)

    // The room the island needs: its stack as drawn, or as it will stand once the part
    // below has grown to its new size, whichever is larger. The window is grown once, as a
    // card starts to open, and not on every step of its growth: each resize of the window
    // (and the expose that follows it) made the software renderer draw the island again,
    // between the steps, with nothing changed. It shrinks once the parts have shrunk.
    readonly property real reachWidth: Math.max(stack.width, pillRow.width, trailBox.visible ? trailBox.width : 0,
                                                belowBox.visible ? belowBox.targetWidth : 0)
    readonly property real reachHeight: belowBox.visible && belowBox.targetWidth > 0 && belowBox.targetHeight > 0
                                        ? Math.max(stack.height, belowBox.y + belowBox.targetHeight) : stack.height
    implicitWidth: reachWidth + 44
    implicitHeight: reachHeight + 4 + 22
    onImplicitWidthChanged: sized(Qt.size(implicitWidth, implicitHeight))
    onImplicitHeightChanged: sized(Qt.size(implicitWidth, implicitHeight))

    focus: true
    Keys.onEscapePressed: {
        island.query = ""
        island.close()
    }

    HoverHandler {
        onHoveredChanged: root.island.hover(hovered)
    }

    DrawnFrames {
        id: drawnFrames
        space: root
        parts: ({
                "pill": pill,
                "open": openButton,
                "close": closeButton,
                "trail": root.trailShown ? trailBox : null,
                "chooser": root.lastBelow === "chooser" ? belowBox : null,
                "history": root.lastBelow === "history" ? belowBox : null,
                "answer": root.lastBelow === "answer" ? belowBox : null
            })
    }

    GlassGroup {
        // Centred in the room asked for, which is wider than the stack while a part below
        // widens: the pill stays where it is.
        x: 22 + (root.reachWidth - stack.width) / 2
        y: 4

        Column {
            id: stack
            spacing: 8
            width: Math.max(pillRow.width, trailBox.visible ? trailBox.width : 0, belowBox.visible ? belowBox.width : 0)
            // The bottom of the lowest part the column places (it skips hidden and empty
            // ones), followed at once. Left to the column, the height changed only when it
            // laid out at the start of the next frame: Qt's software renderer then drew that
            // frame a second time with nothing changed, on every step of the part below's
            // animated height.
            height: belowBox.visible && belowBox.width > 0 && belowBox.height > 0 ? belowBox.y + belowBox.height
                  : trailBox.visible && trailBox.width > 0 && trailBox.height > 0 ? trailBox.y + trailBox.height
                  : pillRow.height

            // ---- The pill row ------------------------------------------------------------
            Item {
                id: pillRow
                objectName: "pillRow"
                anchors.horizontalCenter: parent.horizontalCenter
                width: (root.keepsWidth ? root.restingWidth : pill.implicitWidth) + 224 + 2 * root.rowGrowth
                height: 38

                Connections {
                    target: pill
                    function onImplicitWidthChanged() {
                        if (!root.keeps())
                            root.restingWidth = pill.implicitWidth
                    }
                }
                Connections {
                    target: root
                    function onKeepsWidthChanged() {
                        if (!root.keepsWidth)
                            root.restingWidth = pill.implicitWidth
                    }
                }

                HoverHandler {
                    onHoveredChanged: root.island.hoverPill(hovered)
                }

                Item {
                    id: pillBox
                    x: 112 + root.rowGrowth
                    width: pill.implicitWidth
                    height: 38

                    GlassSurface {
                        anchors.fill: parent
                        shape: "capsule"
                    }
                    Pill {
                        id: pill
                        objectName: "pill"
                        anchors.fill: parent
                        island: root.island
                    }
                }

                // The buttons stand 10 beside the pill while shown, 0 × 0 at its edge otherwise.
                SideSlot {
                    id: openButton
                    objectName: "openButtonBox"
                    shown: root.showOpen
                    x: pillBox.x + pillBox.width + gap
                    anchors.verticalCenter: parent.verticalCenter

                    OpenMainButton {
                        objectName: "openButton"
                        anchors.fill: parent
                        shown: root.showOpen
                        onClicked: root.openMain()
                    }
                }
                SideSlot {
                    id: closeButton
                    objectName: "closeButtonBox"
                    shown: root.showClose
                    x: pillBox.x - width - gap
                    anchors.verticalCenter: parent.verticalCenter

                    CloseIslandButton {
                        objectName: "closeIslandButton"
                        anchors.fill: parent
                        shown: root.showClose
                        onClicked: root.closeIsland()
                    }
                }
            }

            // ---- The trail ---------------------------------------------------------------
            Item {
                id: trailBox
                objectName: "trailBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: trail.implicitWidth
                height: trail.implicitHeight
                property real presence: root.trailShown ? 1 : 0
                opacity: IslandFade.partOpacity(root.composited, presence)
                visible: presence > 0
                Behavior on presence {
                    NumberAnimation {
                        duration: (root.trailShown ? root.grow : root.exit).duration
                        easing: (root.trailShown ? root.grow : root.exit).easing
                    }
                }

                GlassSurface {
                    id: trailGlass
                    anchors.fill: parent
                    shape: "capsule"
                }
                Trail {
                    id: trail
                    anchors.fill: parent
                    island: root.island
                }
                Veil {
                    glass: trailGlass
                    opacity: IslandFade.veilOpacity(root.composited, trailBox.presence)
                }
            }

            // ---- The part below ----------------------------------------------------------
            Item {
                id: belowBox
                objectName: "belowBox"
                readonly property bool shown: root.belowKind !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                // The size the part's content asks for; width and height follow it animated.
                readonly property real targetWidth: root.lastBelow === "answer" ? card.width
                    : root.lastBelow === "history" ? history.implicitWidth : chooser.implicitWidth
                readonly property real targetHeight: root.lastBelow === "answer" ? card.implicitHeight
                    : root.lastBelow === "history" ? history.implicitHeight : chooser.implicitHeight
                width: targetWidth
                height: targetHeight
                property real presence: shown ? 1 : 0
                opacity: IslandFade.partOpacity(root.composited, presence)
                visible: presence > 0
                // Grows in from 0.94 at the top and shrinks out to 0.97 (fades only under
                // reduced motion).
                transformOrigin: Item.Top
                onShownChanged: {
                    if (root.reduced)
                        return
                    scaling.from = shown ? 0.94 : scale
                    scaling.to = shown ? 1 : 0.97
                    scaling.restart()
                }
                NumberAnimation {
                    id: scaling
                    target: belowBox
                    property: "scale"
                    duration: (belowBox.shown ? root.grow : root.exit).duration
                    easing: (belowBox.shown ? root.grow : root.exit).easing
                }
                Behavior on presence {
                    NumberAnimation {
                        duration: (belowBox.shown ? root.grow : root.exit).duration
                        easing: (belowBox.shown ? root.grow : root.exit).easing
                    }
                }
                // One card turns into the next with the animation of the change.
                Behavior on width {
                    enabled: belowBox.visible
                    NumberAnimation {
                        duration: root.motion.duration
                        easing: root.motion.easing
                    }
                }
                Behavior on height {
                    enabled: belowBox.visible
                    NumberAnimation {
                        duration: root.motion.duration
                        easing: root.motion.easing
                    }
                }

                GlassSurface {
                    id: cardGlass
                    anchors.fill: parent
                    shape: "card"
                }
                Chooser {
                    id: chooser
                    objectName: "chooser"
                    visible: root.lastBelow === "chooser"
                    island: root.island
                }
                History {
                    id: history
                    objectName: "history"
                    visible: root.lastBelow === "history"
                    island: root.island
                }
                AnswerCard {
                    id: card
                    objectName: "answerCard"
                    visible: root.lastBelow === "answer"
                    height: implicitHeight
                    block: root.island.card.block
                    mode: root.island.mode
                    large: root.island.presenting
                    flat: cardGlass.flat
                    onCloseRequested: root.island.close()
                    onLargeToggled: root.island.presenting = !root.island.presenting
                }
                Veil {
                    glass: cardGlass
                    opacity: IslandFade.veilOpacity(root.composited, belowBox.presence)
                }
            }
        }
    }

    // Over a part's content while it comes and goes without a compositor: its glass's own
    // colour, inside the glass's edge.
    component Veil: Rectangle {
        required property GlassSurface glass
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, glass.radius - 1)
        antialiasing: true
        color: glass.face
        visible: opacity > 0
    }

    // A round button's place beside the pill: 38 × 38 and 10 away while shown, growing in
    // after 0.05 s; 0 × 0 at the pill's edge while not, vanishing out.
    component SideSlot: Item {
        id: slot
        property bool shown: false
        property real side: shown ? 38 : 0
        readonly property real gap: side / 38 * 10
        // What the slot takes beside the pill once shown.
        readonly property real room: 38 + 10
        width: side
        height: side
        Behavior on side {
            SequentialAnimation {
                PauseAnimation {
                    duration: slot.shown && !Motion.reducesMotion ? 50 : 0
                }
                NumberAnimation {
                    duration: Theme.pick(slot.shown ? Theme.grow : Theme.vanish, Motion.reducesMotion).duration
                    easing: Theme.pick(slot.shown ? Theme.grow : Theme.vanish, Motion.reducesMotion).easing
                }
            }
        }
        GlassSurface {
            anchors.fill: parent
            shape: "circle"
            visible: slot.width > 0
        }
    }

    readonly property themeAnimation grow: Theme.pick(Theme.grow, reduced)
    readonly property themeAnimation exit: Theme.pick(Theme.exit, reduced)
}
