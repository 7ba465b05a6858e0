import QtQuick
import Velmo.Design
import Velmo.Account

// One provider's button: the mark and the label in a 46-high rounded rectangle, filled in
// ink when primary. Every provider button is disabled while any attempt runs; the button of
// the attempt's provider reads "로그인 중…". The label keeps its size at every text scale.
PressButton {
    id: control

    property string provider: "google"
    property bool primary: false

    readonly property bool signingIn: VelmoAccount.phase.signingIn
    readonly property string label: SignInText.label(signingIn, VelmoAccount.tried, provider, primary)
    readonly property color content: primary ? Theme.onStrong : Theme.ink

    enabled: !signingIn
    hoverEnabled: true
    implicitWidth: (provider === "google" ? 20 : 17) + 10 + labelMetrics.width + 32
    implicitHeight: 46
    onClicked: VelmoAccount.signIn(control.provider)

    TextMetrics {
        id: labelMetrics
        text: control.label
        font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, 1.0)
    }

    contentItem: Item {
        implicitWidth: control.implicitWidth
        implicitHeight: 46

        Rectangle {
            objectName: "signInFill"
            anchors.fill: parent
            radius: 12
            color: control.primary ? Theme.ink : (control.hovered ? Theme.fill : Theme.paper)
            opacity: control.primary && control.hovered ? 0.85 : 1
            border.width: control.primary ? 0 : 1
            border.color: Kit.ink(0.12)
        }

        Row {
            anchors.centerIn: parent
            spacing: 10

            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: control.provider === "google" ? 20 : 17
                height: width

                Rectangle {
                    anchors.fill: parent
                    visible: control.provider === "google"
                    radius: width / 2
                    color: "white"
                }
                SymbolImage {
                    anchors.centerIn: parent
                    name: control.provider === "google" ? "ServiceGoogle"
                                                        : control.provider === "github" ? "ServiceGitHub" : "apple.logo"
                    pixelSize: control.provider === "google" ? 14 : (control.provider === "github" ? 17 : 16)
                    weight: Font.Medium
                    color: control.content
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "signInLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, 1.0)
                color: control.content
            }
        }
    }
}
