import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// The chip that opens the meeting's question history: a stack symbol and the number of
// question blocks, dark while the history is open.
AbstractButton {
    id: control

    required property IslandModel island
    readonly property bool open: island?.shownKind === "history"

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 24
    padding: 0
    leftPadding: 9
    rightPadding: 9
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: height / 2
        color: control.open ? Theme.ink : Theme.fill
    }
    contentItem: Row {
        spacing: 4
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "square.stack"
            pixelSize: 10
            weight: Font.DemiBold
            color: control.open ? "white" : Theme.ink2
        }
        // The number changes in place, without rolling.
        Text {
            textFormat: Text.PlainText
            objectName: "historyCount"
            anchors.verticalCenter: parent.verticalCenter
            text: control.island?.blockCount ?? 0
            font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, true, 1)
            color: control.open ? "white" : Theme.ink2
        }
    }

    KitToolTip {
        visible: control.hovered
        text: "이번 회의에서 찾은 것"
    }

    onClicked: island.toggle("history")
}
