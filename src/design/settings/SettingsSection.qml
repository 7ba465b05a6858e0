import QtQuick
import QtQuick.Layouts
import Velmo.Design

// A titled group of settings rows: the title and optional description, a hairline rule,
// then the rows, with 34 points below the section.
Item {
    id: root

    property string title
    property string desc
    default property alias content: body.data

    implicitWidth: Math.max(header.implicitWidth, body.implicitWidth)
    implicitHeight: column.implicitHeight + 34

    Column {
        id: column
        width: root.width

        ColumnLayout {
            id: header
            width: parent.width
            spacing: 4

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                font: ScaledFont.font(14, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: root.desc !== ""
                text: root.desc
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
        }
        Item {
            width: 1
            height: 10
        }
        Rectangle {
            objectName: "sectionRule"
            width: parent.width
            height: 1
            color: Theme.hairline
        }
        Item {
            width: 1
            height: 4
        }
        Column {
            id: body
            width: parent.width
        }
    }
}
