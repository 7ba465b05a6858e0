pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The unfinished setup tasks as a column of cards: a symbol, the title, the explanation,
// the fix button where the task has one and, when `hideable`, a hide button. It only
// reports the press; closing a surrounding popover or dropping a hidden task is the
// caller's work. `items` are the maps of LeftoverList::cards, and both signals carry the
// pressed card's `index` in them.
Item {
    id: root

    property var items: []
    property bool hideable: true
    // The text size the cards are drawn at: the main window's; a window that does not
    // follow it (the guide) gives 1.
    property real textScale: TextScale.scale

    signal fix(int index)
    signal dismiss(int index)

    implicitWidth: 308
    implicitHeight: cards.implicitHeight
    // The cards' heights in order and the room between them, for a view that shows whole
    // cards only.
    readonly property var cardHeights: {
        const out = []
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            out.push(card ? card.height : 0)
        }
        return out
    }
    readonly property real cardSpacing: cards.spacing

    Column {
        id: cards
        width: root.width
        spacing: 12

        Repeater {
            id: cardRepeater
            model: root.items

            delegate: Item {
                id: card
                objectName: "leftoverCard"
                required property var modelData

                width: root.width
                height: Math.max(texts.implicitHeight, controls.height)

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    x: (16 - width) / 2
                    name: card.modelData.symbol
                    pixelSize: 12 * root.textScale
                    weight: Font.DemiBold
                    color: Theme.ink3
                }
                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    x: 26
                    width: Math.max(0, card.width - x - 8 - controls.width)
                    spacing: 1
                    Text {
                        id: titleText
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.modelData.title
                        elide: Text.ElideRight
                        font: ScaledFont.font(13, Font.Medium, ScaledFont.Default, false, root.textScale)
                        color: Theme.ink
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "leftoverDetail"
                        width: parent.width
                        text: card.modelData.detail
                        wrapMode: Text.Wrap
                        font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, root.textScale)
                        color: Theme.ink3
                    }
                }
                Row {
                    id: controls
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    GhostButton {
                        objectName: "leftoverFix"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.modelData.fix !== ""
                        text: card.modelData.fix
                        onClicked: root.fix(card.modelData.index)
                    }
                    AbstractButton {
                        id: hideButton
                        objectName: "leftoverHide"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.hideable
                        width: 22
                        height: 22
                        hoverEnabled: true
                        Accessible.name: card.modelData.hideLabel
                        KitToolTip {
                            visible: hideButton.hovered
                            delay: 600
                            text: "숨기기"
                        }
                        background: Rectangle {
                            radius: 11
                            color: Theme.fill
                        }
                        contentItem: Item {
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "xmark"
                                pixelSize: 9.5 * root.textScale
                                weight: Font.Bold
                                color: Theme.ink3
                            }
                        }
                        onClicked: root.dismiss(card.modelData.index)
                    }
                }
            }
        }
    }
}
