import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The reminder at the foot of the meeting list while nobody is signed in: a warning dot,
// "로그인이 필요해요", a settings button, a line of explanation and the "로그인" capsule.
Item {
    id: root

    signal signIn()
    signal settings()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 240
    implicitHeight: card.height + 16

    Rectangle {
        id: card
        x: 10
        y: 8
        width: root.width - 20
        height: column.implicitHeight + 4 + 10
        radius: 12
        color: Theme.paper
        border.width: 1
        border.color: Kit.ink(0.1)

        Column {
            id: column
            x: 12
            y: 4
            width: parent.width - 12 - 6
            spacing: 0

            Row {
                width: parent.width
                spacing: 6

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.warn
                }
                Text {
                    id: heading
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "로그인이 필요해요"
                    font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Item {
                    width: Math.max(0, column.width - 6 - heading.implicitWidth - gear.implicitWidth - 18)
                    height: 1
                }
                AbstractButton {
                    id: gear
                    objectName: "signInCardSettings"
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: null
                    hoverEnabled: true
                    contentItem: IconButton {
                        symbol: "gearshape"
                    }
                    KitToolTip {
                        visible: gear.hovered
                        delay: 600
                        text: "설정 (Ctrl+,)"
                    }
                    onClicked: root.settings()
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: "로그인해야 회의를 듣고 답할 수 있어요."
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 8
            }
            PressButton {
                objectName: "signInCardButton"
                width: parent.width
                onClicked: root.signIn()

                contentItem: Rectangle {
                    implicitWidth: 120
                    implicitHeight: 28
                    radius: 14
                    color: Theme.ink

                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "로그인"
                        font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.onStrong
                    }
                }
            }
        }
    }
}
