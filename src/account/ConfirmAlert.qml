import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// A modal alert over the whole window: a title, a message and two buttons, the destructive
// one first. Either button closes it; Escape and the dimmed surroundings count as "취소".
Item {
    id: root

    property string title
    property string message
    property string destructiveLabel
    property string cancelLabel: "취소"
    property bool shown: false
    // An item of the window the alert covers.
    property Item host
    signal confirmed()
    signal cancelled()

    // Over everything else in the window while shown.
    parent: shown && host && host.Window.window ? host.Window.window.contentItem : null
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    visible: shown
    z: 1000
    onShownChanged: if (shown) panel.forceActiveFocus()

    function answer(destructive: bool) {
        if (destructive)
            root.confirmed()
        else
            root.cancelled()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
    }
    MouseArea {
        anchors.fill: parent
        // It holds the pointer's hover too: nothing under the alert counts itself hovered.
        hoverEnabled: true
        onClicked: root.answer(false)
        // What lies under the alert does not scroll while it asks.
        onWheel: wheel => wheel.accepted = true
    }

    SoftShadow {
        x: panel.x
        y: panel.y
        width: panel.width
        height: panel.height
        radius: 14
    }

    Rectangle {
        id: panel
        objectName: "alertPanel"
        anchors.centerIn: parent
        width: 280
        height: column.implicitHeight + 40
        radius: 14
        color: Theme.paper
        focus: true
        Keys.onEscapePressed: root.answer(false)

        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 0

            Text {
                textFormat: Text.PlainText
                objectName: "alertTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                font: ScaledFont.font(13.5, Font.Bold, ScaledFont.Default, false, 1.0)
                color: Theme.ink
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 6
            }
            Text {
                textFormat: Text.PlainText
                objectName: "alertMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.message
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, 1.0)
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 16
            }
            AlertButton {
                objectName: "alertDestructive"
                width: parent.width
                label: root.destructiveLabel
                tint: Theme.warn
                onClicked: root.answer(true)
            }
            Item {
                width: 1
                height: 8
            }
            AlertButton {
                objectName: "alertCancel"
                width: parent.width
                label: root.cancelLabel
                tint: Theme.ink
                onClicked: root.answer(false)
            }
        }
    }

    component AlertButton: PressButton {
        id: button
        property string label
        property color tint
        hoverEnabled: true
        implicitHeight: 28
        contentItem: Rectangle {
            radius: 7
            color: button.hovered ? Theme.fillHover : Theme.fill

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: button.label
                font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, 1.0)
                color: button.tint
            }
        }
    }
}
