import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding
import Velmo.Account

// The guide's sign-in step: the provider buttons, a failure above them, or a card with
// how the sign-in goes and, once signed in, whether the account awaits approval; three
// notes on what the account shares; "계속" once signed in. It refreshes the account once
// when it comes on screen. A build without an account server says in one line that
// Velmo works here without an account, and "계속" goes on; while the user's own AI key is
// missing or refused it also says why the key is needed, with the command that stores it
// as selectable text, and asks the engine about the key again when it comes on screen and
// when the application becomes active.
Item {
    id: root

    required property OnboardingPages pages

    signal forward()

    readonly property bool offered: root.pages !== null && root.pages.signInOffered

    Component.onCompleted: {
        if (root.offered)
            VelmoAccount.startRefresh()
        else if (root.pages && root.pages.model)
            root.pages.model.recheckAIKey()
    }

    // A key stored in a terminal meanwhile is seen when the user comes back.
    ActivationWatch {
        onBecameActive: if (!root.offered && root.pages && root.pages.model) root.pages.model.recheckAIKey()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 14
        anchors.bottomMargin: 22
        spacing: 0

        StepTitle {
            Layout.fillWidth: true
            mood: root.pages && (root.pages.signedIn || (!root.offered && root.pages.keyNote === "")) ? "happy" : "listening"
            title: root.offered ? "Velmo에 로그인해요" : "계정 없이 써요"
            sub: root.offered ? "로그인하면 바로 회의를 듣고 답할 수 있어요."
                              : "이 컴퓨터에서는 로그인하지 않아도 Velmo를 모두 쓸 수 있어요."
        }
        Item {
            implicitHeight: 22
        }
        ColumnLayout {
            objectName: "keyParts"
            Layout.fillWidth: true
            visible: !root.offered && root.pages !== null && root.pages.keyNote !== ""
            spacing: 10

            GuideText {
                objectName: "keyNote"
                Layout.fillWidth: true
                text: root.pages ? root.pages.keyNote : ""
                size: 12.5
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                // No command mends an address that cannot carry the key.
                visible: keyCommand.command !== ""
                implicitHeight: keyCommand.implicitHeight + 20
                radius: 10
                color: Theme.fill
                CommandText {
                    id: keyCommand
                    objectName: "keyCommand"
                    x: 10
                    y: 10
                    width: parent.width - 20
                    command: root.pages ? root.pages.keyCommand : ""
                    // The guide keeps its own size whatever the main window's text size.
                    textScale: 1
                }
            }
        }
        ColumnLayout {
            objectName: "signInParts"
            Layout.fillWidth: true
            visible: root.offered
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 14
                visible: root.pages !== null && root.pages.accountForm !== "card"

                GuideText {
                    objectName: "failMessage"
                    Layout.fillWidth: true
                    visible: root.pages !== null && root.pages.accountForm === "failed"
                    text: root.pages ? root.pages.failMessage : ""
                    size: 11.5
                    color: Theme.ink2
                    wrapMode: Text.Wrap
                }
                SignInButtons {
                    objectName: "signInButtons"
                    Layout.fillWidth: true
                }
            }

            Rectangle {
                objectName: "statusCard"
                Layout.fillWidth: true
                visible: root.pages !== null && root.pages.accountForm === "card"
                implicitHeight: status.implicitHeight + 28
                radius: 14
                color: Theme.paper
                border.width: 1
                border.color: Kit.ink(root.pages && root.pages.signedIn ? 0.35 : 0.1)

                ColumnLayout {
                    id: status
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        visible: root.pages !== null && root.pages.signedIn

                        SymbolImage {
                            objectName: "statusSymbol"
                            name: root.pages && root.pages.waiting ? "clock" : "checkmark.circle.fill"
                            pixelSize: 11
                            color: root.pages && root.pages.waiting ? Theme.ink3 : Theme.live
                        }
                        GuideText {
                            objectName: "statusLine"
                            Layout.fillWidth: true
                            text: root.pages ? root.pages.accountLine : ""
                            size: 11.5
                            weight: Font.Medium
                            color: Theme.ink2
                            elide: Text.ElideRight
                        }
                        Button {
                            objectName: "checkAgain"
                            visible: root.pages !== null && root.pages.waiting
                            padding: 0
                            background: null
                            text: "다시 확인"
                            contentItem: GuideText {
                                text: "다시 확인"
                                size: 11.5
                                weight: Font.DemiBold
                            }
                            onClicked: VelmoAccount.startRefresh()
                        }
                    }
                    GuideText {
                        objectName: "approvalNote"
                        Layout.fillWidth: true
                        visible: root.pages !== null && root.pages.signedIn && root.pages.waiting
                        text: "지금은 승인받은 분만 쓸 수 있어요. 승인되면 앱을 다시 열지 않아도 바로 써요."
                        size: 11
                        color: Theme.ink2
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        visible: root.pages !== null && !root.pages.signedIn

                        Spinner {
                            implicitWidth: 14
                            implicitHeight: 14
                            running: parent.visible
                        }
                        GuideText {
                            objectName: "signingInLine"
                            Layout.fillWidth: true
                            text: root.pages ? root.pages.signingInLine : ""
                            size: 11.5
                            weight: Font.Medium
                            color: Theme.ink2
                            elide: Text.ElideRight
                        }
                        Button {
                            objectName: "cancelSignIn"
                            padding: 0
                            background: null
                            text: "취소"
                            contentItem: GuideText {
                                text: "취소"
                                size: 11.5
                                weight: Font.DemiBold
                                color: Theme.ink3
                            }
                            onClicked: VelmoAccount.cancelSignIn()
                        }
                    }
                }
            }

            Column {
                Layout.fillWidth: true
                spacing: 2

                Repeater {
                    model: ["어느 계정이든 이름과 이메일만 받아요. 회의 내용은 서버에 남기지 않아요.",
                        "같은 이메일이면 어느 쪽으로 들어와도 같은 계정이에요.",
                        "기능을 쓴 횟수만 통계로 보내요. 자세한 건 설정 → 개인정보에 있어요."]

                    GuideText {
                        required property string modelData
                        objectName: "accountNote"
                        width: parent.width
                        text: modelData
                        size: 11.5
                        color: Theme.ink2
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
        InkButton {
            objectName: "continueButton"
            Layout.alignment: Qt.AlignRight
            text: "계속"
            enabled: root.pages !== null && (root.pages.signedIn || !root.offered)
            opacity: enabled ? 1 : 0.35
            onClicked: root.forward()
        }
    }
}
