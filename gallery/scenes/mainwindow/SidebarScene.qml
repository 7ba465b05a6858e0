import QtQuick
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The sidebar with its footer in the state its set-up drove the models into.
Rectangle {
    id: root

    property MeetingListModel list
    property MainSelection selection
    property SidebarFooterModel footer
    property var update: null

    color: Theme.paper

    Sidebar {
        width: 280
        height: parent.height
        list: root.list
        selection: root.selection
        footer: root.footer
        update: root.update
    }
}
