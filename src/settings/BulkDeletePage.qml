import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The body both bulk-deletion pages share: the way back to the privacy pane, what goes and
// how much, "모두 지우기" and "취소", and the failure text after a failed deletion.
ColumnLayout {
    id: root

    required property BulkDeleteModel model
    signal back()

    spacing: 0

    DetailHeader {
        objectName: "backLink"
        back: "개인정보"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: root.model.title
        desc: root.model.desc
    }
    Row {
        spacing: 10

        PressButton {
            objectName: "deleteAllButton"
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.model.deleteEnabled
            opacity: enabled ? 1 : 0.4
            contentItem: WarnCapsule {}
            onClicked: if (root.model.removeAll()) root.back()
        }
        PressButton {
            objectName: "cancelButton"
            anchors.verticalCenter: parent.verticalCenter
            contentItem: OutlineButton {
                label: "취소"
            }
            onClicked: root.back()
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "failureText"
        Layout.fillWidth: true
        Layout.topMargin: 12
        visible: root.model.failed
        text: root.model.failureText
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.warn
        wrapMode: Text.Wrap
    }

    // "모두 지우기" on a capsule in the warning colour.
    component WarnCapsule: Rectangle {
        implicitWidth: deleteLabel.implicitWidth + 26
        implicitHeight: 28
        radius: height / 2
        color: Theme.warn

        Text {
            id: deleteLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "모두 지우기"
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.onStrong
        }
    }
}
