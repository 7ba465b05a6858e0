pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// A plain transcript row (no line has a voice): the time in a 58-wide column, the text (the
// word flow while the recording plays) with the answer found for it, and the question tag.
Item {
    id: root

    // {key, text, times, time, question, answer} from the page.
    property var values: ({})
    property var playback
    readonly property bool flows: playback !== undefined && playback !== null

    implicitHeight: Math.max(column.implicitHeight, tag.visible ? tag.height : 0) + 16

    Rectangle {
        objectName: "rowTint"
        x: -12
        width: root.width + 24
        height: root.height
        radius: 10
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, TranscriptText.tint(false, false, root.values.question === true))
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rowTime"
        // On the text's first baseline.
        y: 8 + 3
        width: 58
        text: root.values.time || ""
        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
        color: Theme.ink4
    }
    Column {
        id: column
        x: 58 + 12
        y: 8
        width: root.width - x - (tag.visible ? tag.width + 12 : 0)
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
        visible: root.values.question === true
    }

}
