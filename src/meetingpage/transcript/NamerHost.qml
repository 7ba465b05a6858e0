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
    Component.onDestruction: host.holdPage(false)

    // The page the name sits in (the nearest view that scrolls), held still while the
    // popover is open: the popover stands where it was opened, and a page scrolled under
    // it took the name away and squeezed the popover against the window's edge, its
    // field drawn over the page's text.
    property Flickable held: null
    function holdPage(hold) {
        if (hold && !host.held) {
            for (let up = host.parent; up; up = up.parent) {
                if (up instanceof Flickable) {
                    host.held = up
                    break
                }
            }
            if (host.held)
                host.held.interactive = false
        } else if (!hold && host.held) {
            host.held.interactive = true
            host.held = null
        }
    }

    function follow() {
        if (host.open && !host.popup) {
            host.popup = made.createObject(host) as NamerPopup
            host.holdPage(true)
        } else if (!host.open && host.popup) {
            host.holdPage(false)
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
