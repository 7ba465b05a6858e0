import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design

// A small modal question over the page: a title, a message and two buttons, the
// confirming one named by `confirmText` (in the warning colour when `destructive`);
// without it, a notice with one button. A notice without a message is its title alone.
Dialog {
    id: root

    property string message
    property string confirmText
    property string cancelText: "취소"
    property bool destructive: true

    signal confirmed

    modal: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 320
    padding: 20
    // Without a message the buttons follow the title at the gap the message would leave.
    topPadding: root.message === "" ? 12 : 20
    bottomPadding: root.message === "" ? 8 : 20
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        radius: 12
        color: Theme.paper
        border.color: Kit.ink(0.08)
    }
    header: Text {
        textFormat: Text.PlainText
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: root.title
        wrapMode: Text.Wrap
        font: ScaledFont.font(15, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink
    }
    // Set outright: left to itself the dialog takes its lone child's height as the
    // content's, even while that child is hidden.
    contentHeight: root.message === "" ? 0 : root.contentItem.implicitHeight
    contentItem: Item {
        implicitHeight: children[0].implicitHeight
        Text {
            objectName: "dialogMessage"
            visible: root.message !== ""
            width: parent.width
            textFormat: Text.PlainText
            text: root.message
            wrapMode: Text.Wrap
            font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        PressButton {
            objectName: "dialogCancel"
            Layout.bottomMargin: 16
            Layout.rightMargin: root.confirmText === "" ? 20 : 0
            onClicked: root.reject()
            contentItem: OutlineButton { label: root.cancelText; tint: Theme.ink }
        }
        PressButton {
            objectName: "dialogConfirm"
            visible: root.confirmText !== ""
            Layout.bottomMargin: 16
            Layout.rightMargin: 20
            onClicked: {
                root.confirmed()
                root.accept()
            }
            contentItem: OutlineButton { label: root.confirmText; tint: root.destructive ? Theme.warn : Theme.ink }
        }
    }
}
