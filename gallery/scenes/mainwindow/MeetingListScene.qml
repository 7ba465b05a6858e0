import QtQuick
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The sidebar's list in the state its set-up drove the model into.
Rectangle {
    id: root

    property MeetingListModel list
    property MainSelection selection

    color: Theme.paper

    MeetingList {
        anchors.fill: parent
        anchors.topMargin: 12
        list: root.list
        selection: root.selection
    }
}
