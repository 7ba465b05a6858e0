import QtQuick
import Velmo.Design
import Velmo.MeetingPage as MP
import Velmo.Settings

// The settings view as the main window shows it, on a pane; `detail` opens a detail
// page, `action` drives the page once it shows ("rebuild-confirm", "disconnect",
// "clear", "slack").
Rectangle {
    id: root

    property SettingsContext context
    property string pane: "account"
    property string detail
    property string action

    color: Theme.paper

    MP.MainSelection {
        id: selection
    }

    SettingsView {
        id: view
        anchors.fill: parent
        pane: root.pane
        context: root.context
        selection: selection

        Component.onCompleted: {
            if (root.detail !== "")
                view.nav.open(root.detail)
            act.start()
        }
    }

    Timer {
        id: act
        interval: 50
        onTriggered: {
            const page = view.page
            if (!page)
                return
            if (root.action === "rebuild-confirm")
                page.askRebuild()
            else if (root.action === "disconnect")
                page.model.disconnect()
            else if (root.action === "clear")
                page.model.clear()
            else if (root.action === "slack") {
                page.model.slackToken = "xoxb-1234"
                page.model.saveToken()
            }
        }
    }
}
