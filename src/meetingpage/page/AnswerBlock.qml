pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island
import Velmo.MeetingPage

// One answered question: who asked and when, the question, the answer (or whether it is
// still being looked for) and the numbered sources, each opening its card.
Column {
    id: root

    property MeetingPageModel page
    // {id, question, asker, answer, hasAnswer, status, chips, last} from the page.
    property var values: ({})

    spacing: 7

    QuestionAsker { asker: root.values.asker || ({}) }
    TextEdit {
        textFormat: TextEdit.PlainText
        objectName: "questionText"
        width: root.width
        text: root.values.question || ""
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        font: ScaledFont.font(15, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink
    }
    CitedText {
        objectName: "answerText"
        visible: root.values.hasAnswer === true
        width: root.width
        answer: root.values.answer || ""
        size: 14.5 * TextScale.scale
        lineSpacing: 3
        font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink2
    }
    Text {
        textFormat: Text.PlainText
        objectName: "answerStatus"
        visible: (root.values.status || "") !== ""
        text: root.values.status || ""
        font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
    Wrap {
        objectName: "chips"
        visible: (root.values.chips || []).length > 0
        width: root.width
        spacing: 6
        topPadding: 3
        Repeater {
            model: root.values.chips || []
            PressButton {
                id: chip
                required property var modelData
                required property int index
                objectName: "chip" + index
                opacity: modelData.dimmed ? 0.5 : 1
                hoverEnabled: true
                KitToolTip {
                    visible: chip.hovered
                    text: chip.modelData.path
                    delay: 600
                }
                onClicked: root.page.openCard(root.values.id, index)
                contentItem: FileChip {
                    n: chip.modelData.n
                    kind: chip.modelData.kind
                    path: chip.modelData.path
                    title: chip.modelData.title
                    cardSymbol: chip.modelData.symbol
                }
            }
        }
    }
    Item { width: 1; height: root.values.last ? 44 - 7 : 26 - 7 }
}
