import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// One unfinished setup task: its symbol, title and explanation, the fix button where the
// task has one, and the hide button.
Item {
    id: root

    // {id, symbol, title, detail, fix, hide}
    property var task: ({})

    signal fix()
    signal dismiss()

    implicitHeight: Math.max(texts.implicitHeight, 28)

    SymbolImage {
        id: icon
        y: 2
        name: root.task.symbol || ""
        pixelSize: 14 * TextScale.scale
        weight: Font.Medium
        color: Theme.ink2
    }
    Column {
        id: texts
        x: 26
        width: root.width - x - buttons.width - 8
        spacing: 2
        Text {
            width: parent.width
            text: root.task.title || ""
            wrapMode: Text.Wrap
            font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: root.task.detail || ""
            wrapMode: Text.Wrap
            font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        spacing: 4
        PressButton {
            objectName: "taskFix"
            visible: (root.task.fix || "") !== ""
            onClicked: root.fix()
            contentItem: OutlineButton {
                label: root.task.fix || ""
                tint: Theme.ink
            }
        }
        PressButton {
            objectName: "taskHide"
            onClicked: root.dismiss()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "숨기기"
            Accessible.name: root.task.hide || ""
            contentItem: IconButton {
                symbol: "xmark"
            }
        }
    }
}
