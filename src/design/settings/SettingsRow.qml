import QtQuick
import Velmo.Design

// One setting: the title and optional description on the left, taking the room there is,
// and the caller's control (a toggle, a menu, a button, a Chevron, or nothing) at the
// right edge, centred on the text; 11 points above and below. Where the text would keep
// less than a few words a line beside the control, the control goes below the text.
// Inside a section it is as wide as the section. The title and description wrap.
Item {
    id: root

    property string title
    property string desc
    property color titleColor: Theme.ink
    property color descColor: Theme.ink3
    default property alias trailing: row.trailing
    // The control stands below the text.
    readonly property alias stacked: row.stacked

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 22

    TrailingRow {
        id: row
        y: 11
        width: root.width
        spacing: 24
        leadSpacing: 3
        lead: [
            Text {
                objectName: "settingsRowTitle"
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                wrapMode: Text.Wrap
                font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                color: root.titleColor
            },
            Text {
                objectName: "settingsRowDesc"
                textFormat: Text.PlainText
                width: parent.width
                visible: root.desc !== ""
                text: root.desc
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: root.descColor
                wrapMode: Text.Wrap
            }
        ]
    }
}
