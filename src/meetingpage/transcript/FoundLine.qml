import QtQuick
import QtQuick.Layouts
import Velmo.Design

// The line under a question that previews the answer the meeting found for it (the page
// hands the preview, already cut).
Item {
    id: root

    property string preview

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 4

    RowLayout {
        id: row
        y: 4
        width: root.width
        spacing: 6

        Text {
            textFormat: Text.PlainText
            text: "↳"
            font: ScaledFont.font(10, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
        Text {
            textFormat: Text.PlainText
            text: "Velmo의 답"
            font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
        Text {
            textFormat: Text.PlainText
            text: "·"
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink4
        }
        Text {
            textFormat: Text.PlainText
            objectName: "answerPreview"
            Layout.fillWidth: true
            text: root.preview
            maximumLineCount: 1
            elide: Text.ElideRight
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
