import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Connectors

// The page on which GitHub is connected: the one-time code with its copy and browser
// buttons, the wait for GitHub's approval, and the hand-over to the engine. The settings
// and the onboarding guide show it; both go on to the repository picker on connected().
ColumnLayout {
    id: root

    property GitHubConnectModel model

    signal back()
    signal connected()

    spacing: 0

    Component.onCompleted: if (root.model) root.model.start()

    Connections {
        target: root.model
        function onConnected() { root.connected() }
    }

    DetailHeader {
        objectName: "backLink"
        back: "연결"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: "GitHub 연결"
        desc: root.model && root.model.ghRoad ? "터미널의 gh 로그인으로 GitHub 저장소를 받아요."
                                              : "브라우저에서 GitHub에 로그인하고 아래 코드를 넣어 주세요."
    }

    readonly property string phase: root.model ? root.model.phase : "starting"

    Spinner {
        objectName: "spinner"
        visible: root.phase === "starting" || root.phase === "pushing"
        running: visible
        implicitWidth: 16
        implicitHeight: 16
    }

    ColumnLayout {
        objectName: "waiting"
        visible: root.phase === "waiting"
        Layout.fillWidth: true
        spacing: 18

        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "userCode"
            text: root.model ? root.model.userCode : ""
            readOnly: true
            selectByMouse: true
            font: {
                const f = ScaledFont.font(28, Font.DemiBold, ScaledFont.Monospaced, false, TextScale.scale)
                f.letterSpacing = 2
                return f
            }
            color: Theme.ink
        }
        Row {
            spacing: 10

            PressButton {
                objectName: "copyButton"
                anchors.verticalCenter: parent.verticalCenter
                contentItem: OutlineButton {
                    label: root.model && root.model.copied ? "복사했어요" : "코드 복사"
                    icon: root.model && root.model.copied ? "checkmark" : "doc.on.doc"
                    tint: Theme.ink
                }
                onClicked: root.model.copyCode()
            }
            PressButton {
                objectName: "openButton"
                anchors.verticalCenter: parent.verticalCenter
                contentItem: StrongButton {
                    label: "GitHub 열기"
                    icon: "arrow.up.right"
                }
                onClicked: root.model.openGitHub()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Spinner {
                Layout.alignment: Qt.AlignTop
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "GitHub에서 승인을 기다리고 있어요."
                    font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "코드는 15분 동안 쓸 수 있어요."
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // Without a registered GitHub app: the terminal's gh login.
    ColumnLayout {
        objectName: "ghRoad"
        visible: root.phase === "gh"
        Layout.fillWidth: true
        spacing: 14

        Text {
            textFormat: Text.PlainText
            objectName: "ghExplanation"
            Layout.fillWidth: true
            text: root.model && root.model.ghMissing
                  ? "이 빌드에서는 터미널의 gh 로그인으로 연결해요. 이 컴퓨터에는 gh 프로그램이 없어요. 아래 명령으로 gh를 설치하고 로그인한 뒤 버튼을 눌러 주세요."
                  : "이 빌드에서는 터미널의 gh 로그인으로 연결해요. 터미널에서 아래 명령으로 로그인한 뒤 버튼을 눌러 주세요."
            font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "ghInstallCommand"
            visible: root.model !== null && root.model.ghMissing
            text: "sudo apt install gh"
            readOnly: true
            selectByMouse: true
            font: ScaledFont.font(13, Font.Normal, ScaledFont.Monospaced, false, TextScale.scale)
            color: Theme.ink
        }
        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "ghCommand"
            text: "gh auth login"
            readOnly: true
            selectByMouse: true
            font: ScaledFont.font(13, Font.Normal, ScaledFont.Monospaced, false, TextScale.scale)
            color: Theme.ink
        }
        PressButton {
            objectName: "useGhButton"
            contentItem: StrongButton {
                label: "gh 로그인으로 연결"
            }
            onClicked: root.model.useGh()
        }
    }

    ColumnLayout {
        objectName: "failed"
        visible: root.phase === "failed" || root.phase === "notPushed"
        Layout.fillWidth: true
        spacing: 14

        Text {
            textFormat: Text.PlainText
            objectName: "failMessage"
            Layout.fillWidth: true
            text: root.phase !== "notPushed" ? (root.model ? root.model.message : "")
                  : root.model && root.model.ghMissing ? "gh 프로그램을 찾지 못했어요. sudo apt install gh로 설치하고 gh auth login으로 로그인한 뒤 다시 해 주세요."
                  : root.model && root.model.ghRoad ? "gh 로그인으로 연결하지 못했어요. 터미널에서 gh auth login으로 로그인했는지 확인해 주세요."
                  : "연결을 아직 마치지 못했어요. 잠시 뒤에 다시 해 주세요."
            font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        PressButton {
            objectName: "againButton"
            contentItem: OutlineButton {
                label: root.phase === "notPushed" ? "다시 해 보기" : "새 코드 받기"
                tint: Theme.ink
            }
            onClicked: root.phase === "notPushed" ? root.model.pushAgain() : root.model.newCode()
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
