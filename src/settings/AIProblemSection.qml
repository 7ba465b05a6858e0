import QtQuick
import Velmo.Design
import Velmo.Settings

// The account page's AI section: drawn only while the AI features cannot work, with the
// reason as its title and "다시 확인", which asks the engine again (not while the address is
// the trouble: no look changes that), or while a proxy is named that cannot be used, which
// is said here, where the key's state shows.
SettingsSection {
    id: root

    property SettingsContext context
    readonly property AIStatusModel status: aiStatus

    visible: aiStatus.problem !== "" || aiStatus.proxy !== ""
    height: visible ? implicitHeight : 0
    width: parent ? parent.width : implicitWidth
    title: "AI"

    AIStatusModel {
        id: aiStatus
        context: root.context
    }

    SettingsRow {
        visible: aiStatus.problem !== ""
        title: aiStatus.problem
        objectName: "aiProblemRow"
        desc: aiStatus.detail

        PressButton {
            id: recheck
            objectName: "aiRecheck"
            visible: aiStatus.recheck
            text: "다시 확인"
            Accessible.name: text
            onClicked: aiStatus.reload()
            contentItem: OutlineButton {
                label: recheck.text
                tint: Theme.ink
            }
        }
    }
    SettingsRow {
        objectName: "aiProxyRow"
        visible: aiStatus.proxy !== ""
        title: "프록시"
        desc: aiStatus.proxy
    }
    // Without an account server: the command that stores the user's own key.
    CommandText {
        objectName: "keyCommand"
        visible: aiStatus.keyCommand !== ""
        width: parent.width
        topPadding: 4
        bottomPadding: 10
        command: aiStatus.keyCommand
    }
}
