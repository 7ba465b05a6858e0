import QtQuick
import Velmo.Connectors
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Velmo.Design

// A sheet listing what a source holds with an on/off mark each: the title and hint, the
// list (a spinner while loading, the empty text when there is nothing, the failure text when
// the list could not be had), an optional
// warning, and "취소" (Escape) and "저장" (Return). Closing it any other way cancels.
Item {
    id: root

    property MutePickerModel model
    property string title
    property string hint
    property string emptyText
    property string failedText
    property string warningText
    // The gap above the buttons.
    property real buttonGap: 10

    readonly property alias opened: popup.opened

    signal closed()

    function open() {
        popup.open()
    }
    function close() {
        popup.close()
    }

    Popup {
        id: popup

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: 400
        modal: true
        focus: true
        padding: 22
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onAboutToShow: root.model.load()
        onClosed: {
            // Nothing outlives the sheet: a list still on its way is dropped.
            root.model.reset()
            root.closed()
        }

        function saveAndClose() {
            if (!root.model.canSave)
                return
            root.model.save()
            root.close()
        }

        T.Overlay.modal: Rectangle {
            color: Theme.scrim
        }
        background: Rectangle {
            radius: 12
            color: Theme.paper
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Shortcut {
                sequences: ["Return", "Enter"]
                enabled: root.opened
                onActivated: popup.saveAndClose()
            }

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.title
                font: ScaledFont.font(16, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: root.hint
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }

            Item {
                objectName: "loading"
                visible: root.model.loading
                Layout.fillWidth: true
                Layout.topMargin: 14
                implicitHeight: 60
                Spinner {
                    anchors.centerIn: parent
                    running: parent.visible
                    implicitWidth: 20
                    implicitHeight: 20
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "emptyText"
                visible: root.model.empty
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.minimumHeight: 60
                text: root.emptyText
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "failedText"
                visible: root.model.failed
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.minimumHeight: 60
                text: root.model ? root.model.failedText : root.failedText
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            MutePickerRows {
                objectName: "rows"
                visible: !root.model.loading && !root.model.empty && !root.model.failed
                Layout.fillWidth: true
                Layout.topMargin: 14
                model: root.model
            }

            Text {
                textFormat: Text.PlainText
                objectName: "warning"
                visible: root.warningText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: root.warningText
                opacity: root.model.warning ? 1 : 0
                font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.warn
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: root.buttonGap
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                PressButton {
                    id: cancelButton
                    objectName: "sheetCancel"
                    text: "취소"
                    Accessible.name: text
                    onClicked: root.close()
                    contentItem: OutlineButton {
                        label: cancelButton.text
                        tint: Theme.ink
                    }
                }
                InkButton {
                    objectName: "sheetSave"
                    text: "저장"
                    Accessible.name: text
                    enabled: root.model.canSave
                    opacity: enabled ? 1 : 0.35
                    onClicked: popup.saveAndClose()
                }
            }
        }
    }
}
