import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// One source of a running sync: a faint circle while it waits, a spinner while it runs, a
// check mark once done; its name and, when known, its detail.
Row {
    id: root

    property string name
    property string detail
    property string state: "waiting"  // "waiting", "running" or "done"

    spacing: 6

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        Rectangle {
            visible: root.state === "waiting"
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: "transparent"
            border.width: 1.2
            border.color: Kit.ink(0.25)
        }
        Spinner {
            visible: root.state === "running"
            running: visible
            anchors.centerIn: parent
            implicitWidth: 12
            implicitHeight: 12
            scale: 0.8
        }
        SymbolImage {
            visible: root.state === "done"
            anchors.centerIn: parent
            name: "checkmark"
            pixelSize: 9 * TextScale.scale
            weight: Font.Bold
            color: Theme.live
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        font: ScaledFont.font(11.5, root.state === "running" ? Font.DemiBold : Font.Normal, ScaledFont.Default, false,
                              TextScale.scale)
        color: root.state === "waiting" ? Theme.ink3 : Theme.ink2
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        visible: root.detail !== ""
        text: root.detail
        maximumLineCount: 1
        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
        color: Theme.ink3
    }
}
