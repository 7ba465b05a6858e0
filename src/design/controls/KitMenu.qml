import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The kit's pop-up menu: a white card of radius 10 with a hairline edge and a soft shadow,
// holding KitMenuItems in the chip font. Used wherever a view pops up a menu (the island's
// source chips, the tiles, the meeting page). `flat` leaves the shadow out, for a window
// that no compositor blends (the island without one), where its half-transparent pixels
// would come out black; the hairline edge keeps the card apart from what lies behind, and
// is drawn there in the solid grey it makes over white, as a half-transparent line too
// would come out black where the menu reaches past the glass beneath it.
Menu {
    id: control

    property bool flat: false
    // Read by a window that cuts what it draws to its parts' outlines.
    readonly property real cornerRadius: 10

    padding: 5
    margins: 8
    overlap: 0
    // As wide as its widest shown item, so no entry is cut (the list's own content width
    // does not follow the items' implicit widths).
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item && item.visible)
                widest = Math.max(widest, item.implicitWidth)
        }
        return widest
    }
    implicitWidth: Math.max(160, widestItem + leftPadding + rightPadding)
    font: Theme.chip

    delegate: KitMenuItem {}

    // A menu cut to the room its window has (a source chip's) scrolls its entries.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: contentHeight + control.topPadding + control.bottomPadding > control.height
        clip: true
        currentIndex: control.currentIndex
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    background: Item {
        implicitWidth: 160
        Rectangle {
            objectName: "menuShadow"
            visible: !control.flat
            anchors.fill: parent
            anchors.topMargin: 2
            radius: control.cornerRadius
            color: Theme.cardShadow
            opacity: 0.6
        }
        Rectangle {
            objectName: "menuCard"
            anchors.fill: parent
            radius: control.cornerRadius
            color: Theme.paper
            border.width: 1
            border.color: control.flat ? Qt.tint(Theme.paper, Theme.hairline) : Theme.hairline
        }
    }
}
