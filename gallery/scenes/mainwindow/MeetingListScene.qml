import QtQuick
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The sidebar's list in the state its set-up drove the model into; with `rowMenu` (a
// meeting's title) that row's context menu open.
Rectangle {
    id: root

    property MeetingListModel list
    property MainSelection selection
    property string rowMenu

    color: Theme.paper

    MeetingList {
        id: meetings
        anchors.fill: parent
        anchors.topMargin: 12
        list: root.list
        selection: root.selection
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
    // Once the rows are made: the row's menu, opened where a right click on its title
    // would open it.
    Timer {
        running: root.rowMenu !== ""
        interval: 30
        repeat: true
        onTriggered: {
            const view = root.find(meetings, "meetingListView")
            for (let i = 0; view && i < view.count; ++i) {
                const row = view.itemAtIndex(i)
                if (row && row.kind === "row" && row.title === root.rowMenu) {
                    stop()
                    meetings.openRowMenu(row, row.meetingId, row.pinLabel, 60, row.height / 2)
                    return
                }
            }
        }
    }
}
