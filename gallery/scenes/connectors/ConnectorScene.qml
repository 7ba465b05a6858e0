import QtQuick
import Velmo.Connectors

// One connector view on a settings-grey page, optionally with its disconnect confirmation
// or its picker showing.
Rectangle {
    id: root

    property QtObject keeper
    property string view
    // "", "alert", "picker" (its list come) or "picker-loading" (its list on its way).
    property string showing
    // The picker, once asked to show.
    property Item picker: null

    // A picker's list comes from the engine after the sheet opens: the picture waits
    // for it, or, for the list on its way, for the sheet open with its spinner.
    readonly property bool sceneReady: !root.showing.startsWith("picker")
        || (root.picker !== null && root.picker.opened
            && root.picker.model.loading === (root.showing === "picker-loading"))

    color: "#F4F4F2"

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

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
            if (root.showing === "alert") {
                loader.item.askDisconnect()
            } else {
                loader.item.showPicker()
                root.picker = root.find(loader.item, "picker")
            }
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
