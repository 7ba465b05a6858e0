import QtQuick
import Velmo.Design
import Velmo.MeetingPage as MP
import Velmo.Settings

// The settings view as the main window shows it, on a pane; `detail` opens a detail
// page, `action` drives the page once it shows ("rebuild-confirm", "disconnect-confirm", "disconnect",
// "clear", "slack": a token saved, with the end of the page in view; "end": the end of
// the page in view, where the restart and what holds it back are).
Rectangle {
    id: root

    property SettingsContext context
    property string pane: "account"
    property string detail
    property string action

    color: Theme.paper

    // A saved token shows once the file writer has put it on the disk: the page clears the
    // field then.
    property bool tokenSent: false
    readonly property bool sceneReady: root.action !== "slack" ||
                                       (root.tokenSent && !!view.page && view.page.model.slackToken === "")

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
            Qt.callLater(root.act)
        }
    }

    // The Slack row and the restart sit at the end of the page: keep the end in view.
    Binding {
        target: view.pageColumn
        property: "contentY"
        value: Math.max(0, view.pageColumn.contentHeight - view.pageColumn.height)
        when: root.action === "slack" || root.action === "end"
    }

    function act() {
        const page = view.page
        if (!page)
            return
        if (root.action === "rebuild-confirm")
            page.askRebuild()
        else if (root.action === "disconnect")
            page.model.disconnect()
        else if (root.action === "disconnect-confirm")
            page.askDisconnect()
        else if (root.action === "clear")
            page.model.clear()
        else if (root.action === "slack") {
            page.model.slackToken = "xoxb-1234"
            page.model.saveToken()
            root.tokenSent = true
        }
    }
}
