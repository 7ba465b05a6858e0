import QtQuick
import Velmo.Design

// Text on the left taking the room there is, and trailing controls (buttons, a menu, a
// toggle) at the right edge beside it. Where the text would keep less than a few words a
// line beside them (Kit.below), the controls go below the text at its leading edge and the
// text takes the whole width. `lead` holds the text items, one under the other; each is as
// wide as the column (`width: parent.width`).
Item {
    id: root

    // The text items, top to bottom.
    property alias lead: leadColumn.data
    default property alias trailing: trailingRow.data
    // Between the text and the controls beside it.
    property real spacing: 24
    // Between the controls.
    property alias trailingSpacing: trailingRow.spacing
    // Between the text's items.
    property alias leadSpacing: leadColumn.spacing
    // Between the text and the controls below it.
    property real belowSpacing: 10
    // The controls beside the text stand at its top rather than centred on it.
    property bool topAligned: false

    // The controls stand below the text. Taken up after the change that asks for it: a
    // row that grows taller may bring a scroll bar that narrows it, which would ask again
    // within the same change.
    readonly property bool wantsBelow: Kit.below(width, trailingRow.implicitWidth, spacing, TextScale.scale)
    property bool stacked: false
    onWantsBelowChanged: followLater.restart()
    Component.onCompleted: root.stacked = root.wantsBelow
    Timer {
        id: followLater
        interval: 0
        onTriggered: root.stacked = root.wantsBelow
    }
    readonly property real sideHeight: Math.max(leadColumn.implicitHeight, trailingRow.implicitHeight)

    // The least width at which the controls stand beside the text (the text's own width is
    // the row's: reading it here would go round in a circle).
    implicitWidth: Kit.fewWordsWidth(TextScale.scale) + (trailingRow.implicitWidth > 0 ? spacing + trailingRow.implicitWidth : 0)
    implicitHeight: stacked ? leadColumn.implicitHeight + belowSpacing + trailingRow.implicitHeight : sideHeight

    Column {
        id: leadColumn
        objectName: "trailingRowLead"
        y: root.stacked || root.topAligned ? 0 : (root.sideHeight - implicitHeight) / 2
        width: Math.max(0, root.stacked ? root.width : root.width - trailingRow.implicitWidth - root.spacing)
    }
    Row {
        id: trailingRow
        objectName: "trailingRowControls"
        x: root.stacked ? 0 : root.width - implicitWidth
        y: root.stacked ? leadColumn.implicitHeight + root.belowSpacing
                        : root.topAligned ? 0 : (root.sideHeight - implicitHeight) / 2
    }
}
