import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Account

// The modal card that says why a sign-in is needed for what the user just tried ("card",
// "meeting" or "ask") and continues it afterwards: done(true) when a session arrives while
// it is shown, done(false) when the user declines with "나중에" (which ends a running
// attempt first). Always light, 400 wide.
Item {
    id: root

    property string ask: "card"
    signal done(bool signedIn)

    // Whether a token was there when last looked at: only its arrival completes the sheet.
    property bool hadToken: false
    Component.onCompleted: hadToken = VelmoAccount.signedIn

    function decline() {
        if (VelmoAccount.phase.signingIn)
            VelmoAccount.cancelSignIn()
        root.done(false)
    }

    implicitWidth: 400
    implicitHeight: card.height
    width: 400

    Connections {
        target: VelmoAccount
        function onTokenChanged() {
            const now = VelmoAccount.signedIn
            const arrived = now && !root.hadToken
            root.hadToken = now
            if (arrived)
                root.done(true)
        }
    }

    SoftShadow {
        width: card.width
        height: card.height
        radius: 22
    }

    Rectangle {
        id: card
        objectName: "signInSheetCard"
        width: 400
        height: column.implicitHeight + 26 + 14
        radius: 22
        color: Theme.paper

        Column {
            id: column
            x: 26
            y: 26
            width: parent.width - 52
            spacing: 0

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 1.5 * 34
                height: 34 + 12

                SignInHead {
                    x: (parent.width - width) / 2
                    y: (34 - height) / 2
                    width: 2.5 * 34
                    height: 2 * 34
                    headHeight: 34
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "signInSheetTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: SignInText.title(root.ask)
                font: ScaledFont.font(18, Font.Bold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
                wrapMode: Text.Wrap
                Component.onCompleted: font.letterSpacing = -0.3
            }
            Item {
                width: 1
                height: 5
            }
            Text {
                textFormat: Text.PlainText
                objectName: "signInSheetExplanation"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: SignInText.explanation(root.ask)
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: explanationMetrics.height + 2

                FontMetrics {
                    id: explanationMetrics
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                }
            }
            Item {
                width: 1
                height: 18
            }
            Text {
                textFormat: Text.PlainText
                objectName: "signInSheetFailure"
                visible: VelmoAccount.phase.failed
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: VelmoAccount.phase.message
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.warn
                wrapMode: Text.Wrap
            }
            // The browser did not open: the sign-in page's address, to paste into one.
            GhostButton {
                objectName: "signInSheetCopyAddress"
                visible: VelmoAccount.phase.failed && VelmoAccount.openFailedAddress !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: "로그인 주소 복사"
                onClicked: VelmoAccount.copyOpenFailedAddress()
            }
            Item {
                visible: VelmoAccount.phase.failed
                width: 1
                height: 10
            }
            SignInButtons {
                width: parent.width
            }
            Item {
                width: 1
                height: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "signInSheetNote"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: SignInText.noteText()
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 8
            }
            AbstractButton {
                objectName: "signInSheetLater"
                anchors.horizontalCenter: parent.horizontalCenter
                padding: 0
                background: null
                onClicked: root.decline()

                implicitWidth: laterMetrics.width + 20
                implicitHeight: 28

                TextMetrics {
                    id: laterMetrics
                    text: "나중에"
                    font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                }

                contentItem: Item {
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "나중에"
                        font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink3
                    }
                }
            }
        }
    }
}
