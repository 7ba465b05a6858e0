pragma ComponentBehavior: Bound
import QtQuick
import Velmo.MeetingPage

// Holds the place of the naming popover under a chip or a turn's name, and makes it
// afresh (with fresh state) each time `open` turns on; it is dropped when `open` turns
// off. Turns and chips are many, the popover is one at a time: none is made ahead.
Item {
    id: host

    property MeetingPageModel page
    property string targetKey
    property var targetLines: []
    property bool open: false
    // Where the popover's left edge sits, from the host's.
    property real popupX: 0
    // The player capsule the popover keeps clear of (null for none).
    property Item avoid: null
    property NamerPopup popup: null

    // The popover closed by itself or after a pick.
    signal closed

    onOpenChanged: host.follow()
    Component.onCompleted: host.follow()

    function follow() {
        if (host.open && !host.popup) {
            host.popup = made.createObject(host) as NamerPopup
        } else if (!host.open && host.popup) {
            host.popup.destroy()
            host.popup = null
        }
    }

    Component {
        id: made
        NamerPopup {
            objectName: "namerPopup"
            x: host.popupX
            avoid: host.avoid
            page: host.page
            targetKey: host.targetKey
            targetLines: host.targetLines
            onClosed: host.closed()
        }
    }
}
