import QtQuick
import Velmo.Design
import Velmo.MeetingPage as MP
import Velmo.Settings

// One settings page as the settings view's page column holds it (48 points on the sides,
// 34 on top, at most 640 wide), on the real models the set-up made; `act` then drives the
// page's own model into the state shown, or opens one of its menus.
Rectangle {
    id: root

    property string page
    property string act
    property SettingsContext context
    property MP.MainSelection selection

    color: Theme.paper

    Loader {
        id: loader
        x: 48
        y: 34
        width: Math.min(root.width, 640) - 96
        sourceComponent: ({
            general: general,
            privacy: privacy,
            sentInfo: sentInfo,
            forgetPeople: forgetPeople,
            deleteMeetings: deleteMeetings,
            licenses: licenses
        })[root.page]
        onLoaded: {
            const model = item.model
            if (root.act === "login-on")
                model.setLoginOn(true)
            else if (root.act === "login-off")
                model.setLoginOn(false)
            else if (root.act === "report")
                model.sendReport()
            else if (root.act === "retention30")
                model.choose("days30")
            else if (root.act === "copy")
                model.copyNotice()
            else if (root.act === "delete")
                model.removeAll()
            else if (root.act === "retention-menu")
                Qt.callLater(() => root.find(item, "retentionButton").clicked())
        }
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = find(item.children[i], name)
            if (hit)
                return hit
        }
        return null
    }

    Component {
        id: general
        GeneralPage { context: root.context }
    }
    Component {
        id: privacy
        PrivacyPage { context: root.context }
    }
    Component {
        id: sentInfo
        SentInfoPage {}
    }
    Component {
        id: forgetPeople
        ForgetPeoplePage { context: root.context }
    }
    Component {
        id: deleteMeetings
        DeleteMeetingsPage { context: root.context; selection: root.selection }
    }
    Component {
        id: licenses
        LicensesPage {}
    }
}
