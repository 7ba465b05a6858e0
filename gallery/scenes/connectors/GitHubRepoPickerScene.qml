import QtQuick
import Velmo.Design
import Velmo.Connectors

// The repository and branch picker on a settings detail pane.
Rectangle {
    id: root
    property RepoPickerModel model
    color: Theme.paper

    RepoPickerPage {
        x: 32
        y: 24
        width: root.width - 64
        height: root.height - 48
        model: root.model
    }
}
