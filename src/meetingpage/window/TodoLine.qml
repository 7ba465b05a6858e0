import QtQuick
import QtQuick.Layouts
import Velmo.Design

// One to-do: the tick box, the text (struck through when done) and, at the trailing end,
// the owner and due date. A tick asks the owner of the line to save it.
RowLayout {
    id: root

    property string text
    property bool done
    property string meta

    signal toggled

    spacing: 10

    PressButton {
        objectName: "todoTick"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, label.baselineOffset - 14 * TextScale.scale * 0.85) + 1
        onClicked: root.toggled()
        contentItem: SymbolImage {
            name: root.done ? "checkmark.circle.fill" : "circle"
            pixelSize: 14 * TextScale.scale
            color: root.done ? Theme.ink3 : Theme.ink4
        }
    }
    TextEdit {
        id: label
        textFormat: TextEdit.PlainText
        objectName: "todoText"
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        text: root.text
        readonly property font base: ScaledFont.font(15, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        font: Qt.font({ family: base.family, pixelSize: base.pixelSize, weight: base.weight, strikeout: root.done })
        color: root.done ? Theme.ink3 : Theme.ink
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
    }
    Text {
        textFormat: Text.PlainText
        objectName: "todoMeta"
        Layout.alignment: Qt.AlignTop
        Layout.leftMargin: 2
        Layout.topMargin: label.baselineOffset - baselineOffset
        visible: root.meta !== ""
        text: root.meta
        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }
}
