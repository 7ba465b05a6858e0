import QtQuick
import Velmo.Design

// The transcript section's heading "대화 기록" with its note at its end: why some sound went
// unheard and the recording note. A long note wraps in the room beside the title.
DocHeading {
    id: root

    property string note

    title: "대화 기록"
    FitText {
        objectName: "headingNote"
        visible: root.note !== ""
        maxWidth: root.width - root.leadWidth - 14
        text: root.note
        horizontalAlignment: Text.AlignRight
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
