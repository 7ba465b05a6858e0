pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// Transcript lines as running text: a click plays from the word under the pointer,
// hovering a word shows its time, and the word being heard is tinted. The text is one
// plain text per row; the two tints and the time chip are single items moved to the
// word's rectangle, so a tick of the player moves one rectangle in the flows whose lines
// lose or gain the word, and nothing else.
WordLayout {
    id: flow

    // The page's TranscriptPlayback.
    property var playback
    readonly property bool dimmed: playback !== undefined && playback !== null && playback.dimmed === true
    // The time condition: a hovered word with a start, while not dimmed.
    readonly property bool showsTime: hoverMs !== undefined && !dimmed

    heard: playback ? playback.focus : null
    font: TranscriptText.font(TextScale.scale)
    lineGap: 3.5
    opacity: dimmed ? 0.4 : 1
    enabled: !dimmed

    Rectangle {
        objectName: "hoverTint"
        visible: flow.showsTime && flow.hover !== flow.current
        x: flow.hoverRect.x - 2
        y: flow.hoverRect.y - 1
        width: flow.hoverRect.width + 4
        height: flow.hoverRect.height + 2
        radius: 4
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
    }
    Rectangle {
        objectName: "currentTint"
        visible: flow.current !== ""
        x: flow.currentRect.x - 2
        y: flow.currentRect.y - 1
        width: flow.currentRect.width + 4
        height: flow.currentRect.height + 2
        radius: 4
        color: Qt.rgba(Theme.speakers[0].r, Theme.speakers[0].g, Theme.speakers[0].b, 0.16)
    }
    Repeater {
        model: flow.rows
        delegate: Text {
            required property var modelData
            objectName: "flowRow"
            y: modelData.y
            textFormat: Text.PlainText
            text: modelData.text
            font: flow.font
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.88)
        }
    }
    MouseArea {
        // The word pressed, so that a click is a press and release on one word.
        property string pressed: ""

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: flow.hoverMs !== undefined ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: flow.hover = flow.wordAt(mouseX, mouseY)
        onPositionChanged: mouse => flow.hover = flow.wordAt(mouse.x, mouse.y)
        onExited: flow.hover = ""
        onPressed: mouse => pressed = flow.wordAt(mouse.x, mouse.y)
        onClicked: mouse => {
            const word = flow.wordAt(mouse.x, mouse.y)
            const ms = flow.wordMs(word)
            if (word !== "" && word === pressed && ms !== undefined)
                flow.playback.play(ms)
        }
    }
    TimeChip {
        objectName: "wordChip"
        visible: flow.showsTime
        x: flow.hoverRect.x - 2
        y: flow.hoverRect.y - (16 * TextScale.scale + 3)
        ms: flow.showsTime ? flow.hoverMs : 0
    }
}
