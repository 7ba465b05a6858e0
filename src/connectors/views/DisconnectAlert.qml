import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Velmo.Design

// The confirmation before a source is disconnected: a modal dialog with its question and
// what disconnecting does, a destructive "연결 해제" and "취소". Escape, a click outside and
// "취소" close it without doing anything.
Popup {
    id: root

    property string title
    property string message
    // The confirming button; other confirmations than a disconnect name their own.
    property string confirmLabel: "연결 해제"
    property color confirmTint: Theme.warn

    signal confirmed()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 300
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }
    background: Rectangle {
        radius: 12
        color: Theme.paper
        border.width: 1
        border.color: Kit.ink(0.1)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Text {
            textFormat: Text.PlainText
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: root.title
            font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: root.message
            font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            PressButton {
                id: cancelButton
                objectName: "alertCancel"
                text: "취소"
                Accessible.name: text
                onClicked: root.close()
                contentItem: OutlineButton {
                    label: cancelButton.text
                    tint: Theme.ink
                }
            }
            PressButton {
                id: confirmButton
                objectName: "alertConfirm"
                text: root.confirmLabel
                Accessible.name: text
                onClicked: {
                    root.close()
                    root.confirmed()
                }
                contentItem: OutlineButton {
                    label: confirmButton.text
                    tint: root.confirmTint
                }
            }
        }
    }
}
