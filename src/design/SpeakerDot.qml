import QtQuick
import Velmo.Design

// A speaker's round mark: a faint disc of the speaker's palette colour with a fine ring of
// the same colour, and the speaker's short mark (SavedMeeting's rule, worked out by the
// caller) in bold in the middle, shrinking to fit on one line.
Item {
    id: root

    property string mark
    property int colorIndex: 0
    property real size: 18
    readonly property color tone: Theme.speaker(colorIndex)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(root.tone.r, root.tone.g, root.tone.b, 0.14)
        border.width: 0.5
        border.color: Qt.rgba(root.tone.r, root.tone.g, root.tone.b, 0.22)
    }

    Text {
        textFormat: Text.PlainText
        objectName: "speakerMark"
        anchors.centerIn: parent
        width: root.size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.mark
        color: root.tone
        maximumLineCount: 1
        font: ScaledFont.font(0.46 * root.size, Font.Bold, ScaledFont.Default, false, 1)
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: Math.max(1, 0.6 * font.pointSize)
    }
}
