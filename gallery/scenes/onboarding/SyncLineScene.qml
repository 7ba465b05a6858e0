import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The sync line alone, at the foot of a strip of the guide's paper.
Rectangle {
    id: root

    property QtObject model
    property QtObject keeper
    property QtObject download
    property bool done: false

    color: Theme.paper

    SyncLine {
        y: root.height - height
        width: root.width
        keeper: root.keeper
        download: root.download
        done: root.done
    }
}
