import QtQuick
import Velmo.Design

// The card under "지금" at the launch after a restart took meetings kept only for now, or
// after a quit kept the last changes of meetings nowhere: the warning dot and its heading,
// the meetings named by their start, and "확인", which alone takes it away.
Rectangle {
    id: root

    property string heading
    property string message

    signal read()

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
            width: parent.width
            spacing: 6
            LiveDot {
                id: dot
                anchors.verticalCenter: parent.verticalCenter
                warn: true
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lostTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - dot.width - parent.spacing
                text: root.heading
                wrapMode: Text.Wrap
                font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "lostMessage"
            width: parent.width
            text: root.message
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
            PressButton {
                objectName: "lostRead"
                contentItem: OutlineButton {
                    label: "확인"
                    tint: Theme.ink
                }
                onClicked: root.read()
            }
        }
    }
}
