import QtQuick
import Velmo.MeetingPage

// Holds the place of the naming popover under a chip or a turn's name, and makes it
// afresh (with fresh state) each time `open` turns on. Kept apart from its users: their
// delegates bind their components, which a loader may not instantiate.
Item {
    id: host

    property MeetingPageModel page
    property string targetKey
    property var targetLines: []
    property bool open: false
    // Where the popover's left edge sits, from the host's.
    property real popupX: 0

    // The popover closed by itself or after a pick.
    signal closed

    Loader {
        anchors.fill: parent
        active: host.open
        sourceComponent: popup
    }
    Component {
        id: popup
        Item {
            NamerPopup {
                objectName: "namerPopup"
                x: host.popupX
                page: host.page
                targetKey: host.targetKey
                targetLines: host.targetLines
                onClosed: host.closed()
            }
        }
    }
}
