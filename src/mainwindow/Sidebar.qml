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
        // Why no meeting may start, beside the button it turns off.
        Text {
            objectName: "startBlocker"
            visible: root.list !== null && root.list.startBlocker !== ""
            anchors { left: parent.left; leftMargin: 14; right: startButton.left; rightMargin: 8
                      verticalCenter: parent.verticalCenter }
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.list ? root.list.startBlocker : ""
            font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            // A start that waits for the saved meetings is no fault.
            color: root.list && root.list.startWaits ? Theme.ink2 : Theme.warn
        }
        PressButton {
            id: startButton
            objectName: "startButton"
            visible: !root.compact
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            enabled: root.list !== null && !root.list.running && root.list.startBlocker === ""
            opacity: enabled ? 1 : 0.25
            hoverEnabled: true
            // A button that goes dim under the pointer (the meeting it started runs) keeps
            // its hover: the tip asks for the button to be live too.
            KitToolTip {
                visible: startButton.hovered && startButton.enabled
                delay: 600
                text: root.list ? (root.list.startBlocker !== "" ? root.list.startBlocker : root.list.startHelp) : ""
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
        anchors { left: parent.left; right: parent.right; top: startBar.bottom; bottom: footerScroll.top }
        list: root.list
        selection: root.selection
    }

    // What the list keeps whatever the footer holds: its search row and margins, a group
    // heading and three one-line rows at the current text size.
    FontMetrics {
        id: rowFont
        font: ScaledFont.font(13, Font.Medium, ScaledFont.Default, false, TextScale.scale)
    }
    FontMetrics {
        id: headingFont
        font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
    }
    readonly property real listMinimum: 30 + 8 + 12 + 14 + headingFont.height + 4 + 3 * (rowFont.height + 12 + 2)

    Rectangle {
        visible: footerScroll.visible && footerScroll.room.scrolls
        anchors { left: parent.left; right: parent.right; bottom: footerScroll.top }
        height: 1
        color: Theme.hairline
    }
    // The footer gives way: past its share it scrolls, its bar showing.
    Flickable {
        id: footerScroll
        objectName: "footerScroll"
        readonly property var room: root.footer
            ? root.footer.footerRoom(footerRows.implicitHeight, root.height - startBar.height, root.listMinimum)
            : ({ height: 0, scrolls: false })
        visible: root.footer !== null
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: visible ? room.height : 0
        contentWidth: width
        contentHeight: footerRows.implicitHeight
        interactive: room.scrolls
        clip: room.scrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "footerScrollBar"
            policy: footerScroll.room.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        FooterRows {
            id: footerRows
            objectName: "sidebarFooter"
            width: footerScroll.width
            footer: root.footer
            update: root.update
        }
    }
}
