pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// One speaker turn: the speaker's dot, a header of name, time and question tag, the text of
// all its lines (the word flow while the recording plays) and the answers found for its
// question lines. The tint reaches 12 beyond the column on both sides. A long turn is
// several rows of the page, one under another (`part` counts them from 0): the first has
// the dot and the header, each goes on with the text where the one above stopped, the
// last holds the answers, and their tints join into one.
Item {
    id: root

    // The page's turn row values.
    property var values: ({})
    property var playback
    // The page's text selection, which runs across a turn's rows, and this row's place
    // among the page's rows.
    property TurnSelection selection: null
    property int row: -1
    // The page, for the naming popover; names can be given where it can edit speakers.
    property MeetingPageModel page
    // The player capsule the naming popover keeps clear of (null for none).
    property Item avoid: null
    readonly property bool editing: page !== null && page.canEdit
    // The list's hovered row and the turn whose naming popover is open, shared by all turns.
    // A row is named by its turn's key and its part, so that the pointer passing from one
    // row of a turn to the next is not taken for leaving the turn.
    property string hover: ""
    property string open: ""
    signal hoverMoved(string key)
    signal openMoved(string key)
    // The name button under the pointer (view state of this turn).
    property bool nameHover: false
    readonly property bool hot: hover.startsWith(turnKey + "\u001f") || open === turnKey

    readonly property string turnKey: values.turnKey || ""
    readonly property string rowKey: turnKey + "\u001f" + (values.part || 0)
    readonly property bool flows: playback !== undefined && playback !== null
    readonly property bool first: (values.part || 0) === 0
    readonly property bool last: values.last !== false
    // Space above the first row and below the last; the rows between go on at the text's
    // own line gap (a plain text's last line carries it below; a word flow's does not).
    readonly property real padTop: first ? 10 : flows ? 3.5 : 0
    readonly property real padBottom: last ? 10 : 0

    implicitHeight: body.implicitHeight + padTop + padBottom

    Item {
        // The rows of one turn share one tint: rounded only at the turn's ends.
        x: -12
        width: root.width + 24
        height: root.height
        clip: !root.first || !root.last
        Rectangle {
            objectName: "turnTint"
            y: root.first ? 0 : -radius
            width: parent.width
            height: parent.height - y + (root.last ? 0 : radius)
            radius: 10
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b,
                           TranscriptText.tint(root.editing, root.hot, root.values.question === true))
            // Eases in quicker than out.
            Behavior on color { ColorAnimation { duration: root.hot ? 140 : 200; easing.type: Easing.OutQuad } }
        }
    }
    HoverHandler {
        onHoveredChanged: {
            if (hovered)
                root.hoverMoved(root.rowKey)
            else if (root.hover === root.rowKey)
                root.hoverMoved("")
        }
    }

    Item {
        id: dotColumn
        visible: root.first
        y: root.padTop
        width: 26
        height: 26
        SpeakerDot {
            objectName: "turnDot"
            visible: root.values.hasName === true
            y: 1
            mark: root.values.mark || ""
            colorIndex: root.values.color || 0
            size: 26
        }
    }
    Column {
        id: body
        x: TranscriptText.turnInset
        y: root.padTop
        width: root.width - x
        spacing: 4

        Row {
            visible: root.first
            height: 22
            spacing: 6
            Item {
                id: nameButton
                objectName: "nameButton"
                visible: root.values.hasName === true
                readonly property bool interactive: root.editing && root.values.editable === true
                readonly property bool lit: root.nameHover || root.open === root.turnKey
                anchors.verticalCenter: parent.verticalCenter
                width: nameRow.implicitWidth
                height: 22

                Rectangle {
                    objectName: "nameFill"
                    visible: nameButton.interactive
                    x: -6
                    width: parent.width + 12
                    height: parent.height
                    radius: 6
                    color: Theme.fillHover
                    opacity: nameButton.lit ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: nameButton.lit ? 120 : 200; easing.type: Easing.OutQuad } }
                }
                Row {
                    id: nameRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    SpeakerName {
                        objectName: "turnName"
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.values.name || ""
                        grey: root.values.grey === true
                        size: 13
                    }
                    SymbolImage {
                        objectName: "nameChevron"
                        visible: nameButton.interactive
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        pixelSize: 9 * TextScale.scale
                        weight: Font.Bold
                        color: Theme.ink3
                        opacity: root.hot ? 1 : 0
                        // Slides down into place as it shows.
                        transform: Translate {
                            y: root.hot || Motion.reducesMotion ? 0 : -2
                            Behavior on y { NumberAnimation { duration: root.hot ? 140 : 200; easing.type: Easing.OutQuad } }
                        }
                        Behavior on opacity { NumberAnimation { duration: root.hot ? 140 : 200; easing.type: Easing.OutQuad } }
                    }
                }
                HoverHandler {
                    enabled: nameButton.interactive
                    onHoveredChanged: root.nameHover = hovered
                }
                MouseArea {
                    id: nameClick
                    objectName: "nameClick"
                    enabled: nameButton.interactive
                    x: -6
                    width: parent.width + 12
                    height: parent.height
                    KitToolTip {
                        visible: nameClick.containsMouse
                        text: "이름 바꾸기"
                        delay: 700
                    }
                    hoverEnabled: true
                    onClicked: root.openMoved(root.turnKey)
                }
                NamerHost {
                    anchors.fill: parent
                    popupX: -6
                    page: root.page
                    avoid: root.avoid
                    targetKey: root.values.targetKey || ""
                    // Asked for only while open: a long turn's lines are many.
                    targetLines: open && root.page ? root.page.turnLines(root.values.targetAt ?? -1,
                                                                          root.values.targetFirst || "",
                                                                          root.values.targetCount || 0) : []
                    open: nameButton.interactive && root.open === root.turnKey
                    onClosed: if (root.open === root.turnKey) root.openMoved("")
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "turnTime"
                anchors.verticalCenter: parent.verticalCenter
                text: root.values.time || ""
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                color: Theme.ink3
            }
            QuestionTag {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.values.question === true
            }
        }
        // Only one of the two holds text.
        WordFlow {
            objectName: "turnFlow"
            visible: root.flows
            width: body.width
            lines: root.flows ? root.values.lines || [] : []
            playback: root.playback
        }
        PlainText {
            objectName: "turnText"
            visible: !root.flows
            selection: root.selection
            values: root.values
            row: root.row
            width: body.width
            text: root.flows ? "" : root.values.text || ""
        }
        Repeater {
            model: root.values.answers || []
            FoundLine {
                required property var modelData
                objectName: "found:" + modelData.key
                width: body.width
                preview: modelData.preview
            }
        }
    }

}
