import QtQuick
import Velmo.Design

// A bullet line: a small dot beside the first line of a selectable text, 10 points
// apart, the text wrapping with 4 points more between its lines.
Item {
    id: root

    property string text
    property color color: Theme.ink

    implicitWidth: body.x + body.implicitWidth
    implicitHeight: body.implicitHeight

    Rectangle {
        objectName: "bulletDot"
        width: 4.5
        height: 4.5
        radius: width / 2
        color: Kit.ink(0.55)
        // On the first line's baseline, then 3.5 points up.
        y: body.y + body.baselineOffset - height - 3.5
    }

    TextEdit {
        id: body
        textFormat: TextEdit.PlainText
        x: 14.5
        width: Math.max(0, root.width - x)
        text: root.text
        font: ScaledFont.font(15, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: root.color
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
    }

    ExtraLineSpacing {
        document: body.textDocument
        extra: 4
    }
}
