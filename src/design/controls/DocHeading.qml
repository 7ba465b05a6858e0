import QtQuick
import QtQuick.Layouts
import Velmo.Design

// A section heading: the title, the count in faint tabular digits when given (zero
// included), and the caller's trailing items at the right edge; 12 points below.
Item {
    id: root

    property string title
    // A whole number, or undefined for none.
    property var count
    property color color: Theme.ink
    default property alias trailing: trailingRow.data

    readonly property bool hasCount: count !== undefined && count !== null
    // How much of the width the title and its count take, so a trailing text can wrap in
    // what is left.
    readonly property real leadWidth: titleText.implicitWidth + (hasCount ? row.spacing + countText.implicitWidth : 0)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 12

    RowLayout {
        id: row
        width: root.width
        spacing: 7

        Text {
            id: titleText
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignBaseline
            text: root.title
            font: ScaledFont.font(17, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: root.color
        }
        Text {
            id: countText
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignBaseline
            visible: root.hasCount
            text: root.hasCount ? String(root.count) : ""
            font: ScaledFont.font(17, Font.DemiBold, ScaledFont.Default, true, TextScale.scale)
            color: Theme.ink4
        }
        Item {
            Layout.fillWidth: true
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
