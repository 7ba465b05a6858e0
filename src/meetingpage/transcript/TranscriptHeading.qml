import QtQuick
import Velmo.Design

// The transcript section's heading "대화 기록" with the recording note at its end.
DocHeading {
    id: root

    property string note

    title: "대화 기록"
    Text {
        textFormat: Text.PlainText
        objectName: "recordingNote"
        visible: root.note !== ""
        text: root.note
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
