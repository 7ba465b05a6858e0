import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// A stretch of the meeting the engine could not transcribe: its length and, when the
// recording holds it, its start on hover, and a click plays it. The tint reaches 12 beyond the column on both sides.
Item {
    id: root

    // {start, end, label} from the page.
    property var values: ({})
    property var playback
    property bool hover: false
    readonly property bool dimmed: playback !== undefined && playback !== null && playback.dimmed === true

    implicitHeight: 22 + 20
    opacity: dimmed ? 0.4 : 1
    enabled: !dimmed

    Rectangle {
        objectName: "unheardTint"
        x: -12
        width: root.width + 24
        height: root.height
        radius: 10
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, root.hover ? 0.03 : 0)
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Item { width: 26; height: 22 }
        Text {
            textFormat: Text.PlainText
            objectName: "unheardLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.values.label || ""
            font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
        }
        TimeChip {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hover
            ms: root.values.start || 0
        }
    }
    MouseArea {
        x: -12
        width: root.width + 24
        height: root.height
        hoverEnabled: true
        // Without a recording there is nothing to play: the row stays still.
        onEntered: root.hover = !root.dimmed && !!root.playback
        onExited: root.hover = false
        onClicked: if (root.playback) root.playback.play(root.values.start)
    }
}
