import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design

// A connection's summary on its tile: a green check, the connected name (an e-mail
// address shortened in the middle, any other name at the end, the full text as a
// tooltip) and, when there is a detail, a status line with an optional spinner and an
// optional pick link at its end that is never shortened.
RowLayout {
    id: root

    property string name
    // The status line; "" for none.
    property string detail
    property bool growing: false
    // The label of the link at the end of the status line; "" for none.
    property string pickLabel

    signal pick()

    spacing: 6

    SymbolImage {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, nameText.baselineOffset - height + 1)
        name: "checkmark.circle.fill"
        pixelSize: 11 * TextScale.scale
        weight: Font.Normal
        color: Theme.live
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Text {
            id: nameText
            textFormat: Text.PlainText
            objectName: "tileName"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: root.name
            font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
            maximumLineCount: 1
            elide: Kit.elideFor(root.name)

            HoverHandler {
                id: nameHover
            }
            KitToolTip {
                visible: nameHover.hovered
                text: root.name
            }
        }

        RowLayout {
            objectName: "tileStatus"
            Layout.fillWidth: true
            visible: root.detail !== ""
            spacing: 5

            Spinner {
                objectName: "tileSpinner"
                visible: root.growing
                running: root.growing
                // The mini size, drawn at 0.8.
                implicitWidth: 12
                implicitHeight: 12
                scale: 0.8
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tileDetail"
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: root.detail
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                maximumLineCount: 1
                elide: Text.ElideRight

                HoverHandler {
                    id: detailHover
                }
                KitToolTip {
                    visible: detailHover.hovered
                    text: root.detail
                }
            }
            Item {
                visible: root.pickLabel !== ""
                Layout.fillWidth: true
                Layout.minimumWidth: 6
            }
            AbstractButton {
                id: pickLink
                objectName: "tilePick"
                visible: root.pickLabel !== ""
                Layout.minimumWidth: implicitWidth
                Layout.maximumWidth: implicitWidth
                padding: 0
                background: null
                text: root.pickLabel
                onClicked: root.pick()

                contentItem: Text {
                    textFormat: Text.PlainText
                    text: pickLink.text
                    font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
            }
        }
    }

    Item {
        // Keeps the block at the leading edge.
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.preferredWidth: 0
    }
}
