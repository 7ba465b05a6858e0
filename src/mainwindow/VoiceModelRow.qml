import QtQuick
import Velmo.Design

// The voice-model download: its title, percentage, bar and detail while it runs; once it
// failed, the warning dot, the title, the reason and "다시 받기".
Item {
    id: root

    // {title, percent, fraction, detail, failed} of the footer model.
    property var row: ({})

    signal retry()

    implicitWidth: 260
    implicitHeight: (root.row.failed ? failed.implicitHeight : progress.implicitHeight) + 16

    Row {
        id: failed
        visible: root.row.failed === true
        x: 14
        y: 8
        width: root.width - 28
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: Theme.warn
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, failed.width - 6 - retryButton.width - 2 * failed.spacing - 4)
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.row.title ?? ""
                elide: Text.ElideRight
                font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Text {
                textFormat: Text.PlainText
                objectName: "voiceDetail"
                width: parent.width
                text: root.row.detail ?? ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        PressButton {
            id: retryButton
            objectName: "voiceRetry"
            anchors.verticalCenter: parent.verticalCenter
            contentItem: OutlineButton {
                label: "다시 받기"
                tint: Theme.ink
            }
            onClicked: root.retry()
        }
    }

    Column {
        id: progress
        visible: root.row.failed !== true
        x: 14
        y: 8
        width: root.width - 28
        spacing: 5
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, percent.implicitHeight)
            Text {
                id: title
                textFormat: Text.PlainText
                width: parent.width - percent.implicitWidth - 10
                text: root.row.title ?? ""
                elide: Text.ElideRight
                font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Text {
                id: percent
                textFormat: Text.PlainText
                objectName: "voicePercent"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: root.row.percent ?? ""
                font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, true, TextScale.scale)
                color: Theme.ink3
            }
        }
        SyncBar {
            width: parent.width
            fraction: root.row.fraction ?? 0
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.row.detail ?? ""
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
