import QtQuick
import QtQuick.Layouts
import Velmo.Design

// The title of a settings page with an optional description below; 30 points below.
ColumnLayout {
    id: root

    property string title
    property string desc

    spacing: 6

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: root.title
        wrapMode: Text.Wrap
        font: ScaledFont.font(22, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        visible: root.desc !== ""
        text: root.desc
        font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink2
        wrapMode: Text.Wrap
    }
    Item {
        // The room below the header (a layout's spacing does not come before it).
        Layout.preferredHeight: 30 - root.spacing
    }
}
