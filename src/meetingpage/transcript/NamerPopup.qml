import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// The naming popover below a speaker chip or a turn's name: opens as soon as it is made
// (its owner makes it afresh each time), closes on Escape or a click outside, except while
// an inner menu, a rename or a confirmation holds it open.
Popup {
    id: root

    property MeetingPageModel page
    property string targetKey
    property var targetLines: []
    // The content, made with the popover.
    readonly property Namer namer: Namer {
        page: root.page
        targetKey: root.targetKey
        targetLines: root.targetLines
        onDone: root.close()
    }

    // The player capsule floats over the page's bottom: where the popover would reach it,
    // it opens above its name instead of below.
    readonly property real keepClear: page && page.hasCapsule ? 88 : 8
    readonly property bool opensAbove: parent !== null
        && parent.mapToItem(null, 0, parent.height).y + 6 + implicitHeight > parent.Window.height - keepClear
        && parent.mapToItem(null, 0, 0).y - 6 - implicitHeight >= 0
    y: parent ? (opensAbove ? -implicitHeight - 6 : parent.height + 6) : 0
    padding: 0
    focus: true
    closePolicy: root.namer.holding ? Popup.NoAutoClose
                                    : root.namer.renaming !== "" ? Popup.CloseOnPressOutside
                                                                 : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 12
        color: Theme.paper
        border.width: 1
        border.color: Kit.ink(0.1)
    }
    contentItem: root.namer
    Component.onCompleted: open()
}
