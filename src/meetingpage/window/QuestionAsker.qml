import QtQuick
import Velmo.Design

// Who asked a question and when: a speaker's dot and name in the speaker's colour with the
// time, or one grey line "name · time".
Row {
    id: root

    // {speaker, name, key, color, time} from the page.
    property var asker: ({})

    spacing: 5

    Rectangle {
        visible: root.asker.speaker === true
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: Theme.speakers.length > 0 ? Theme.speakers[(root.asker.color || 0) % Theme.speakers.length] : Theme.ink3
    }
    Text {
        objectName: "askerName"
        text: root.asker.speaker === true ? root.asker.name : (root.asker.name || "")
        font: ScaledFont.font(12, root.asker.speaker === true ? Font.DemiBold : Font.Normal, ScaledFont.Default, false,
                              TextScale.scale)
        color: root.asker.speaker === true && Theme.speakers.length > 0
               ? Theme.speakers[(root.asker.color || 0) % Theme.speakers.length] : Theme.ink3
    }
    Text {
        visible: root.asker.speaker === true
        text: root.asker.time || ""
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
