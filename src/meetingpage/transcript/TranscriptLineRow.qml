pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// A plain transcript row (no line has a voice): the time in a 58-wide column, the text (the
// word flow while the recording plays) with the answer found for it, and the question tag.
// A very long line is several rows of the page (`part` counts them from 0): the first has
// the time and the tag, each goes on with the text, the last has the answer.
Item {
    id: root

    // {key, text, times, time, question, answer} from the page.
    property var values: ({})
    property var playback
    // The page's text selection, which runs across a turn's rows, and this row's place
    // among the page's rows.
    property TurnSelection selection: null
    property int row: -1
    readonly property bool flows: playback !== undefined && playback !== null
    readonly property bool first: (values.part || 0) === 0
    readonly property bool last: values.last !== false
    // A row going on with its line's text, at the line gap (a plain text's last line
    // carries it below; a word flow's does not).
    readonly property real padTop: first ? 8 : flows ? 3.5 : 0
    readonly property real padBottom: last ? 8 : 0

    implicitHeight: Math.max(column.implicitHeight, tag.visible ? tag.height : 0) + padTop + padBottom

    Item {
        // The rows of one line share one tint: rounded only at the line's ends.
        x: -12
        width: root.width + 24
        height: root.height
        clip: !root.first || !root.last
        Rectangle {
            objectName: "rowTint"
            y: root.first ? 0 : -radius
            width: parent.width
            height: parent.height - y + (root.last ? 0 : radius)
            radius: 10
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, TranscriptText.tint(false, false, root.values.question === true))
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rowTime"
        visible: root.first
        // On the text's first baseline.
        y: 8 + 3
        width: 58
        text: root.values.time || ""
        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
        color: Theme.ink4
    }
    Column {
        id: column
        x: TranscriptText.lineInset
        y: root.padTop
        // The tag's room is kept on every row of a line, so its text runs at one width.
        width: root.width - x - (root.values.question === true ? tag.width + TranscriptText.tagGap : 0)
        // Only one of the two holds text.
        WordFlow {
            objectName: "rowFlow"
            visible: root.flows
            width: column.width
            lines: root.flows ? [root.values] : []
            playback: root.playback
        }
        PlainText {
            objectName: "rowText"
            visible: !root.flows
            selection: root.selection
            values: root.values
            row: root.row
            width: column.width
            text: root.flows ? "" : root.values.text || ""
        }
        FoundLine {
            objectName: "found:" + (root.values.key || "")
            visible: (root.values.answer || "") !== ""
            width: column.width
            preview: root.values.answer || ""
        }
    }
    QuestionTag {
        id: tag
        anchors.right: parent.right
        y: 8
        visible: root.first && root.values.question === true
    }

}
