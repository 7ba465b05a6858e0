import QtQuick
import Velmo.Design
import Velmo.Account

// The three providers in their fixed arrangement: Google as the primary button, a divider
// with "또는", then GitHub and Apple sharing one row.
Column {
    id: root

    width: parent ? parent.width : implicitWidth
    spacing: 0

    SignInButton {
        objectName: "signInGoogle"
        width: root.width
        provider: "google"
        primary: true
    }
    Item {
        width: root.width
        height: divider.implicitHeight + 24

        Row {
            id: divider
            anchors.centerIn: parent
            spacing: 10

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: (root.width - orText.implicitWidth - 20) / 2
                height: 1
                color: Theme.hairline
            }
            Text {
                id: orText
                textFormat: Text.PlainText
                objectName: "signInOr"
                text: "또는"
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, 1.0)
                color: Theme.ink3
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: (root.width - orText.implicitWidth - 20) / 2
                height: 1
                color: Theme.hairline
            }
        }
    }
    Row {
        width: root.width
        spacing: 8

        SignInButton {
            objectName: "signInGitHub"
            width: (root.width - 8) / 2
            provider: "github"
        }
        SignInButton {
            objectName: "signInApple"
            width: (root.width - 8) / 2
            provider: "apple"
        }
    }
}
