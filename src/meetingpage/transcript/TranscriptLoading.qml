import QtQuick
import Velmo.Design

// Where a long transcript will be while its lines are read and its rows made: a line that
// says it is coming.
Item {
    id: root

    implicitHeight: label.implicitHeight + 20

    Text {
        id: label
        objectName: "transcriptLoadingText"
        y: 10
        width: root.width
        textFormat: Text.PlainText
        text: "대화 내용을 불러오고 있어요"
        wrapMode: Text.Wrap
        font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
