pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// One speaker turn: the speaker's dot, a header of name, time and question tag, the text of
// all its lines (the word flow while the recording plays) and the answers found for its
// question lines. The tint reaches 12 beyond the column on both sides.
Item {
    id: root

    // The page's turn row values.
    property var values: ({})
    property var playback
    // Where speakers can be named (the naming popover joins here).
    property bool editing: false
    // The list's hovered turn key, shared by all turns.
    property string hover: ""
    signal hoverMoved(string key)

    readonly property string turnKey: values.turnKey || ""
    readonly property bool flows: playback !== undefined && playback !== null

    implicitHeight: body.implicitHeight + 20

    Rectangle {
        objectName: "turnTint"
        x: -12
        width: root.width + 24
        height: root.height
        radius: 10
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b,
                       TranscriptText.tint(root.editing, root.hover === root.turnKey, root.values.question === true))
    }
    HoverHandler {
        onHoveredChanged: {
            if (hovered)
                root.hoverMoved(root.turnKey)
            else if (root.hover === root.turnKey)
                root.hoverMoved("")
        }
    }

    Item {
        id: dotColumn
        y: 10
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
        x: 26 + 12
        y: 10
        width: root.width - x
        spacing: 4

        Row {
            height: 22
            spacing: 6
            SpeakerName {
                objectName: "turnName"
                visible: root.values.hasName === true
                anchors.verticalCenter: parent.verticalCenter
                name: root.values.name || ""
                grey: root.values.grey === true
                size: 13
            }
            Text {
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
