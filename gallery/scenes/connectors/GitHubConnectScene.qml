import QtQuick
import Velmo.Design
import Velmo.Connectors

// The GitHub connect page on a settings detail pane.
Rectangle {
    id: root
    property GitHubConnectModel model
    color: Theme.paper

    GitHubConnectPage {
        x: 32
        y: 24
        width: root.width - 64
        height: root.height - 48
        model: root.model
    }
}
