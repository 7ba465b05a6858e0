import QtQuick
import Velmo.Connectors

// One connector view on a settings-grey page, optionally with its disconnect confirmation
// or its picker showing.
Rectangle {
    id: root

    property QtObject keeper
    property string view
    // "", "alert" or "picker".
    property string showing

    color: "#F4F4F2"

    Loader {
        id: loader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        sourceComponent: {
            switch (root.view) {
            case "LinearTile": return linearTile
            case "NotionTile": return notionTile
            case "GDriveTile": return gdriveTile
            case "LinearSettingsCard": return linearCard
            case "NotionSettingsCard": return notionCard
            case "GDriveSettingsCard": return gdriveCard
            }
            return null
        }
    }
    // Once the view is in the window.
    Timer {
        running: root.showing !== ""
        interval: 20
        onTriggered: {
            if (root.showing === "alert")
                loader.item.askDisconnect()
            else
                loader.item.showPicker()
        }
    }

    Component {
        id: linearTile
        LinearTile { keeper: root.keeper }
    }
    Component {
        id: notionTile
        NotionTile { keeper: root.keeper }
    }
    Component {
        id: gdriveTile
        GDriveTile { keeper: root.keeper }
    }
    Component {
        id: linearCard
        LinearSettingsCard { keeper: root.keeper }
    }
    Component {
        id: notionCard
        NotionSettingsCard { keeper: root.keeper }
    }
    Component {
        id: gdriveCard
        GDriveSettingsCard { keeper: root.keeper }
    }
}
