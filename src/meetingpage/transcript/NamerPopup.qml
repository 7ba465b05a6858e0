import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// The naming popover beside a speaker chip or a turn's name: opens as soon as it is made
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

    // The player capsule, which floats over the page's bottom (null for none).
    property Item avoid: null
    // Below its name, else above it, never over the capsule (NamerPlacement). The
    // popover is made afresh for each opening, so where it stands is read once.
    y: parent ? NamerPlacement.offset(parent.mapToItem(null, 0, 0).y, parent.height, implicitHeight,
                                      NamerPlacement.bandBottom(parent.Window.height,
                                                                avoid && avoid.visible ? avoid.mapToItem(null, 0, 0).y : -1))
              : 0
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
