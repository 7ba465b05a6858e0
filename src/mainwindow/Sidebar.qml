import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The main window's sidebar: in the wide layout the start bar, then the search row and
// the meeting list, and below them the footer rows. In the compact dropdown there is no
// start bar and no account footer.
Item {
    id: root

    required property MeetingListModel list
    required property MainSelection selection
    // The footer's model; without one there is no footer.
    property SidebarFooterModel footer: null
    // The application's update state (stateName, version, notesURL, restartFrom(place)).
    property var update: null
    property bool compact: false

    function focusSearch() { meetings.focusSearch() }

    Binding {
        target: root.footer
        when: root.footer !== null
        property: "compact"
        value: root.compact
    }
    Binding {
        target: root.footer
        when: root.footer !== null && root.update !== null
        property: "updateState"
        value: root.update ? root.update.stateName : "none"
    }
    Binding {
        target: root.footer
        when: root.footer !== null && root.update !== null
        property: "updateVersion"
        value: root.update ? root.update.version : ""
    }
    Binding {
        target: root.footer
        when: root.footer !== null && root.update !== null
        property: "notesURL"
        value: root.update ? root.update.notesURL : ""
    }

    Item {
        id: startBar
        visible: !root.compact
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: root.compact ? 12 : 52
        PressButton {
            id: startButton
            objectName: "startButton"
            visible: !root.compact
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            enabled: root.list !== null && !root.list.running
            opacity: enabled ? 1 : 0.25
            hoverEnabled: true
            KitToolTip {
                visible: startButton.hovered
                delay: 600
                text: root.list ? root.list.startHelp : ""
            }
            contentItem: StrongButton {
                label: "회의 시작"
                icon: "plus"
            }
            onClicked: root.list.start()
        }
    }

    MeetingList {
        id: meetings
        anchors { left: parent.left; right: parent.right; top: startBar.bottom; bottom: footerRows.top }
        list: root.list
        selection: root.selection
    }

    FooterRows {
        id: footerRows
        objectName: "sidebarFooter"
        visible: root.footer !== null
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: visible ? implicitHeight : 0
        footer: root.footer
        update: root.update
    }
}
