import QtQuick
import Velmo.Design
import Velmo.MeetingPage as MP
import Velmo.Settings

// The settings modal's content. Placeholder until the view is built: it shows the page of
// the given pane so the main window can host it.
Rectangle {
    id: root

    // The raw value of the pane shown ("account", "general", "ai", "connections",
    // "privacy", "developer").
    property string pane: "account"
    property SettingsContext context
    property MP.MainSelection selection

    color: Theme.paper

    Text {
        anchors { left: parent.left; top: parent.top; margins: 34 }
        text: root.pane
        font: ScaledFont.font(22, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink
    }
}
