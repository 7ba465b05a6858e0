import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.MeetingPage

// A question of the kept or missing list: a hairline, then the question and, at the
// trailing end, who asked it and when.
Column {
    id: root

    // {id, question, asker, last} from the page.
    property var values: ({})

    Rectangle { width: root.width; height: 1; color: Theme.hairline }
    Item { width: 1; height: 12 }
    RowLayout {
        width: root.width
        spacing: 16
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "questionText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: root.values.question || ""
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font: ScaledFont.font(15, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
        }
        QuestionAsker {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 3
            asker: root.values.asker || ({})
        }
    }
    Item { width: 1; height: root.values.last ? 12 + 44 : 12 }
}
