pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// Transcript lines as separate words: a click plays from the word, hovering shows its time,
// and the word being heard is tinted. Each word reads only its own line's focus, so a tick
// of the player touches the words of the lines losing and gaining the word.
WordLayout {
    id: flow

    // [{key, tokens: [{id, text, ms}]}] from the page.
    property var lines: []
    // The page's TranscriptPlayback.
    property var playback
    property string hover: ""
    readonly property bool dimmed: playback !== undefined && playback !== null && playback.dimmed === true
    // The line foci, and the words flattened with their line, worked out when the lines
    // change (never per tick).
    readonly property var foci: {
        const out = []
        const focus = playback ? playback.focus : null
        for (let i = 0; i < lines.length; ++i)
            out.push(focus ? focus.line(lines[i].key) : null)
        return out
    }
    readonly property var words: {
        const out = []
        for (let i = 0; i < lines.length; ++i) {
            const tokens = lines[i].tokens || []
            for (let j = 0; j < tokens.length; ++j)
                out.push({ line: i, index: j, count: tokens.length, id: tokens[j].id, text: tokens[j].text,
                           ms: tokens[j].ms })
        }
        return out
    }

    space: spaceMetrics.advanceWidth
    lineGap: 3.5
    opacity: dimmed ? 0.4 : 1
    enabled: !dimmed

    TextMetrics {
        id: spaceMetrics
        font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        text: " "
    }

    Repeater {
        model: flow.words
        delegate: Item {
            id: word
            required property var modelData
            readonly property var lineFocus: flow.foci[modelData.line]
            readonly property bool current: lineFocus
                                            ? WordTokens.currentToken(lineFocus.word, modelData.count) === modelData.index
                                            : false
            readonly property bool timed: modelData.ms !== undefined
            readonly property bool showsTime: flow.hover === modelData.id && timed && !flow.dimmed

            objectName: "word:" + modelData.id
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight
            z: flow.hover === modelData.id ? 1 : 0

            Rectangle {
                objectName: "wordTint"
                x: -2
                y: -1
                width: parent.width + 4
                height: parent.height + 2
                radius: 4
                color: word.current ? Qt.rgba(Theme.speakers[0].r, Theme.speakers[0].g, Theme.speakers[0].b, 0.16)
                     : word.showsTime ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07) : "transparent"
            }
            Text {
                id: label
                textFormat: Text.PlainText
                text: word.modelData.text
                font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.88)
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: word.timed ? Qt.PointingHandCursor : Qt.ArrowCursor
                onEntered: flow.hover = word.modelData.id
                onExited: if (flow.hover === word.modelData.id) flow.hover = ""
                onClicked: if (word.timed) flow.playback.play(word.modelData.ms)
            }
            TimeChip {
                visible: word.showsTime
                x: -2
                y: -(16 * TextScale.scale + 3)
                ms: word.timed ? word.modelData.ms : 0
            }
        }
    }
}
