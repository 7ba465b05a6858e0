import QtQuick
import Velmo.Design

// Who asked a question and when: the asker's small dot, then "name · time".
Row {
    id: root

    property string name
    property string key
    // The dot's mark, worked out by the caller from the name and key.
    property string mark
    property int colorIndex: 0
    property string time

    spacing: 6

    SpeakerDot {
        anchors.verticalCenter: parent.verticalCenter
        mark: root.mark
        colorIndex: root.colorIndex
        size: 16
    }
    Text {
        textFormat: Text.PlainText
        objectName: "askerText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.name + " · " + root.time
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
