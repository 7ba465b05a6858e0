import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// Who asked a question and when: the speaker's asker line for a question heard from a
// voice, else one grey line "name · time".
Item {
    id: root

    // {speaker, name, key, mark, color, time} from the page.
    property var asker: ({})

    implicitWidth: root.asker.speaker === true ? speakerLine.implicitWidth : plain.implicitWidth
    implicitHeight: root.asker.speaker === true ? speakerLine.implicitHeight : plain.implicitHeight

    AskerLine {
        id: speakerLine
        visible: root.asker.speaker === true
        name: root.asker.name || ""
        key: root.asker.key || ""
        mark: root.asker.mark || ""
        colorIndex: root.asker.color || 0
        time: root.asker.time || ""
    }
    Text {
        id: plain
        textFormat: Text.PlainText
        objectName: "askerName"
        visible: root.asker.speaker !== true
        text: root.asker.name || ""
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
