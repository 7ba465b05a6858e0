import QtQuick
import Velmo.Design
import Velmo.Account
import Velmo.Onboarding

// In place of the practice while the engine has no AI key: sign in, or, while the account
// awaits approval, check again. A build without an account server asks for the user's
// own key instead, with the command that stores it.
Rectangle {
    id: root

    property bool awaiting: false
    readonly property bool offered: VelmoAccount.offered
    signal recheck

    implicitHeight: prompt.implicitHeight + 32
    radius: 12
    color: Theme.fill

    Column {
        id: prompt
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10
        GuideText {
            objectName: "signInTitle"
            text: !root.offered ? SignInText.keyPromptTitle()
                  : root.awaiting ? "승인을 기다리고 있어요" : "로그인하면 바로 해 볼 수 있어요"
            size: 14
            weight: Font.DemiBold
        }
        GuideText {
            width: parent.width
            objectName: "promptNote"
            text: !root.offered ? SignInText.keyPromptNote()
                  : root.awaiting ? "승인되면 앱을 다시 켜지 않아도 바로 쓸 수 있어요. 지금은 계속을 눌러 넘어가도 돼요."
                                  : "나중에 하려면 계속을 눌러 넘어가요."
            size: 12.5
            color: Theme.ink2
            wrapMode: Text.Wrap
        }
        CommandText {
            objectName: "keyCommand"
            visible: !root.offered && command !== ""
            width: parent.width
            command: SignInText.storeKeyCommandText()
        }
        SignInButtons {
            visible: root.offered && !root.awaiting
            width: parent.width
        }
        InkButton {
            objectName: "recheck"
            visible: root.offered && root.awaiting
            text: "다시 확인"
            onClicked: root.recheck()
        }
    }
}
