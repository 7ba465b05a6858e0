import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// One numbered source under an answer: its number on a white disc, the source's symbol
// and a one-line label on a capsule 28 high and at most 300 wide. A click opens the
// source; the context menu also offers the editor and the path for code and documents.
Rectangle {
    id: root

    property int n
    // A Card value.
    property var card
    // The pointer is over it (kept by SourceChips).
    property bool on: false
    // Its menu without a shadow (a window no compositor blends).
    property bool flat: false
    readonly property bool hovered: pointer.hovered
    readonly property alias menu: menu
    // What lies above the chips (the answer's sentences) ends at this item's top; the menu
    // stays below it.
    property Item below: null

    // Opens the menu where SourceChipRules puts it in the window: below the chip, or beside
    // it, cut to the room (and scrolling) where neither place has the room for all of it. A
    // menu that fits the window as placed is never moved by the popup's own fitting, which
    // would push it up over the chip and the sentences above.
    function openMenu() {
        placeMenu()
        menu.open()
    }
    function placeMenu() {
        const m = menu.margins
        const window = root.Window
        const chip = root.mapToItem(null, 0, 0, root.width, root.height)
        const above = root.below ? root.below.mapToItem(null, 0, 0).y : chip.y
        const box = SourceChipRules.menuAt(chip, Qt.size(menu.width, menu.implicitHeight),
                                           Qt.rect(m, m, window.width - 2 * m, window.height - 2 * m), above)
        const local = root.mapFromItem(null, box.x, box.y)
        menu.x = local.x
        menu.y = local.y
        menu.height = box.height
    }

    readonly property string label: Kit.fileChipLabel(card.kind, card.path, card.title)

    implicitWidth: Math.min(300, row.implicitWidth + 5 + 11)
    implicitHeight: 28
    radius: height / 2
    color: on ? Theme.fillHover : Theme.fill

    Row {
        id: row
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Rectangle {
            width: 17
            height: 17
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.9)
            anchors.verticalCenter: parent.verticalCenter

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: String(root.n)
                font: ScaledFont.font(10.5, Font.DemiBold, ScaledFont.Default, false, 1)
                color: Theme.ink2
            }
        }
        SymbolImage {
            visible: root.card.symbolName !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.card.symbolName
            pixelSize: 10
            weight: Font.DemiBold
            color: Theme.ink3
            width: 10
            height: 10
        }
        Text {
            textFormat: Text.PlainText
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            // A long label is cut at the end so the chip stays within 300.
            width: Math.min(implicitWidth, 300 - 5 - 11 - 17 - 6 - (root.card.symbolName !== "" ? 16 : 0))
            text: root.label
            font: Theme.chip
            color: Theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    HoverHandler {
        id: pointer
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: IslandActions.open(root.card)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openMenu()
    }

    KitToolTip {
        visible: pointer.hovered && !menu.visible
        text: SourceChipRules.tooltipOf(root.card)
    }

    KitMenu {
        id: menu
        objectName: "chipMenu"
        flat: root.flat
        // Its size is known once its items are laid out.
        onWidthChanged: if (visible) root.placeMenu()
        onImplicitHeightChanged: if (visible) root.placeMenu()

        KitMenuItem {
            objectName: "chipOpen"
            text: SourceChipRules.openTitleOf(root.card)
            onTriggered: IslandActions.open(root.card)
        }
        KitMenuItem {
            objectName: "chipEditor"
            text: "에디터에서 열기"
            visible: SourceChipRules.fileActions(root.card)
            height: visible ? implicitHeight : 0
            onTriggered: IslandActions.openInEditor(root.card)
        }
        KitMenuItem {
            objectName: "chipCopyPath"
            text: "경로 복사"
            visible: SourceChipRules.fileActions(root.card)
            height: visible ? implicitHeight : 0
            onTriggered: IslandActions.copyPath(root.card)
        }
    }
}
