import QtQuick
import QtQuick.Layouts
import Velmo.Design

// One setting: the title and optional description on the left, taking the room there is,
// and the caller's control (a toggle, a menu, a button, a Chevron, or nothing) at the
// right edge, centred on the text; 11 points above and below. Inside a section it is as
// wide as the section.
Item {
    id: root

    property string title
    property string desc
    property color titleColor: Theme.ink
    property color descColor: Theme.ink3
    default property alias trailing: trailingRow.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 22

    RowLayout {
        id: row
        y: 11
        width: root.width
        spacing: 24

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.title
                font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                color: root.titleColor
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: root.desc !== ""
                text: root.desc
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: root.descColor
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
