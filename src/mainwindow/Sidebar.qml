import QtQuick
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The main window's sidebar: the meeting list above the footer. Placeholder for the
// footer until its views are built.
Item {
    id: root

    required property MeetingListModel list
    required property MainSelection selection

    function focusSearch() { meetings.focusSearch() }

    MeetingList {
        id: meetings
        anchors.fill: parent
        list: root.list
        selection: root.selection
    }
}
