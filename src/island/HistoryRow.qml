import QtQuick
import QtQuick.Layouts
import Velmo.Design

// One question of the history: who asked it (or a symbol for where it came from), the
// question and what the search found so far, a chip when the island could not answer
// from it, and the time it was asked. A click shows its answer card.
PressButton {
    id: control

    required property var block

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: 12
        color: control.hovered ? Theme.fill : "transparent"
    }
    contentItem: RowLayout {
        spacing: 10

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            SpeakerDot {
                visible: control.block.hasAsker
                mark: control.block.askerMark
                colorIndex: control.block.askerColor
                size: 16
            }
            SymbolImage {
                objectName: "originSymbol"
                visible: !control.block.hasAsker
                anchors.centerIn: parent
                name: control.block.originSymbol
                pixelSize: 11
                weight: Font.DemiBold
                color: Theme.ink3
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: control.block.question
                font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, 1)
                color: Theme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "statusLine"
                Layout.fillWidth: true
                text: control.block.statusLine
                font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, 1)
                color: Theme.ink3
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }
        Text {
            textFormat: Text.PlainText
            objectName: "statusChip"
            visible: control.block.chip !== ""
            Layout.preferredHeight: 20
            leftPadding: 8
            rightPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: control.block.chip
            font: ScaledFont.font(11, Font.DemiBold, ScaledFont.Default, false, 1)
            color: Theme.ink2
            Rectangle {
                z: -1
                anchors.fill: parent
                radius: height / 2
                color: Theme.fill
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "time"
            text: control.block.time
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, 1)
            color: Theme.ink4
        }
    }
}
