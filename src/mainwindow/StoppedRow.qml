import QtQuick
import Velmo.Design

// The card under "지금" when a meeting stopped with a failure: the warning dot and
// "회의가 멈췄어요", the reason in full, and "다시 시작" / "닫기".
Rectangle {
    id: root

    property string reason

    signal restart()
    signal close()

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 20
    radius: 8
    color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.06)

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 5

        Row {
            spacing: 6
            LiveDot {
                anchors.verticalCenter: parent.verticalCenter
                warn: true
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "회의가 멈췄어요"
                font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "stoppedReason"
            width: parent.width
            text: root.reason
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontMetrics.height + 1.5)
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
            FontMetrics {
                id: fontMetrics
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            }
        }
        Row {
            topPadding: 4
            spacing: 6
            PressButton {
                objectName: "stoppedRestart"
                contentItem: OutlineButton {
                    label: "다시 시작"
                    tint: Theme.ink
                }
                onClicked: root.restart()
            }
            PressButton {
                objectName: "stoppedClose"
                contentItem: OutlineButton {
                    label: "닫기"
                    tint: Theme.ink2
                }
                onClicked: root.close()
            }
        }
    }
}
