pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The developer pane: what the running engine uses, overrides for its models and
// thresholds (they apply at the next engine start), the engine folder and the source
// checkout, where GitHub access comes from, debug text in the engine log, the Slack bot
// token, and the engine restart.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property DeveloperModel model: developer

    spacing: 0

    DeveloperModel {
        id: developer
        context: root.context
    }

    // A value field: monospaced, right-aligned, on a faint rounded ground.
    component Field: KitTextField {
        id: field
        property real fieldWidth: 240
        implicitWidth: fieldWidth
        implicitHeight: 26
        leftPadding: 8
        rightPadding: 8
        topPadding: 0
        bottomPadding: 0
        horizontalAlignment: TextInput.AlignRight
        verticalAlignment: TextInput.AlignVCenter
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Monospaced, false, TextScale.scale)
        color: Theme.ink
        placeholderTextColor: Theme.ink4
        selectByMouse: true
        background: Rectangle {
            radius: 6
            color: Kit.ink(0.045)
        }
    }
    component Figure: Text {
        textFormat: Text.PlainText
        font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink2
    }

    PageHeader {
        Layout.fillWidth: true
        title: "개발자"
        desc: "개발 빌드에만 있어요. 바꾼 값은 엔진을 다시 띄우면 써요."
    }

    SettingsSection {
        objectName: "modelsSection"
        Layout.fillWidth: true
        title: "모델"
        desc: developer.modelsDesc

        SettingsRow {
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "받아쓰기 모델"
            desc: developer.sttNow

            Field {
                objectName: "sttField"
                text: developer.sttModel
                placeholderText: developer.sttPrompt
                onTextEdited: developer.sttModel = text
            }
        }
        SettingsRow {
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "답 모델"
            desc: developer.answerNow

            Field {
                objectName: "answerField"
                text: developer.answerModel
                placeholderText: developer.answerPrompt
                onTextEdited: developer.answerModel = text
            }
        }
        SettingsRow {
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "Ostrel 모델"
            desc: developer.ostrelNow

            Field {
                objectName: "ostrelField"
                text: developer.ostrelModel
                placeholderText: developer.ostrelPrompt
                onTextEdited: developer.ostrelModel = text
            }
        }
    }

    SettingsSection {
        objectName: "thresholdsSection"
        Layout.fillWidth: true
        title: "기준값"
        desc: developer.hasConfig ? "" : developer.waiting

        SettingsRow {
            objectName: "gateRow"
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "질문으로 볼 기준"
            desc: developer.gateDesc
            descColor: developer.gateValid ? Theme.ink3 : Theme.warn

            Field {
                objectName: "gateField"
                fieldWidth: 80
                text: developer.gate
                placeholderText: developer.gatePrompt
                onTextEdited: developer.gate = text
            }
        }
        SettingsRow {
            objectName: "showRow"
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "답을 보여 줄 기준"
            desc: developer.showDesc
            descColor: developer.showValid ? Theme.ink3 : Theme.warn

            Field {
                objectName: "showField"
                fieldWidth: 80
                text: developer.show
                placeholderText: developer.showPrompt
                onTextEdited: developer.show = text
            }
        }
    }

    SettingsSection {
        objectName: "keysSection"
        Layout.fillWidth: true
        title: "키 파일"
        desc: developer.hasConfig ? "" : developer.waiting

        Repeater {
            model: developer.keys

            SettingsRow {
                id: keyRow
                required property var modelData
                objectName: "keyRow"
                title: modelData.title
                desc: modelData.path

                Figure {
                    text: keyRow.modelData.state
                    color: keyRow.modelData.ok ? Theme.ink2 : Theme.warn
                }
            }
        }
        SettingsRow {
            visible: developer.hasConfig
            height: visible ? implicitHeight : 0
            title: "Velmo 서버 대신 직접 부르기"
            desc: "Velmo 서버가 생기면 고를 수 있어요."

            Figure {
                text: "켜짐"
                color: Theme.ink3
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "경로"

        SettingsRow {
            title: "엔진 폴더"
            desc: developer.engineRoot

            PressButton {
                id: engineRootButton
                objectName: "engineRootButton"
                text: "바꾸기"
                onClicked: developer.pickEngineRoot()
                contentItem: OutlineButton {
                    label: engineRootButton.text
                    tint: Theme.ink
                }
            }
        }
        SettingsRow {
            title: "내 체크아웃"
            desc: developer.checkout

            PressButton {
                id: checkoutButton
                objectName: "checkoutButton"
                text: "고르기"
                onClicked: developer.pickCheckout()
                contentItem: OutlineButton {
                    label: checkoutButton.text
                    tint: Theme.ink
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "검색 데이터"

        SettingsRow {
            title: "심볼 이름표가 빠진 파일"
            desc: "그래프를 만든 뒤 바뀐 파일이에요. 많아지면 그래프를 다시 만들어요."

            Figure {
                objectName: "symbolsMissing"
                text: developer.symbolsMissing
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "GitHub"

        SettingsRow {
            title: "GitHub 로그인"
            desc: "gh 로그인을 고르면 터미널의 gh 계정으로 받아요."

            AbstractButton {
                id: loginButton
                objectName: "githubLoginButton"
                padding: 0
                background: null
                contentItem: MenuText {
                    label: developer.githubLoginLabel
                }
                onClicked: loginMenu.open()

                KitMenu {
                    id: loginMenu
                    y: loginButton.height

                    KitMenuItem {
                        objectName: "loginVelmo"
                        text: "Velmo 연결"
                        onTriggered: developer.githubLogin = "velmo"
                    }
                    KitMenuItem {
                        objectName: "loginGh"
                        text: "gh 로그인"
                        onTriggered: developer.githubLogin = "gh"
                    }
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "로그"

        SettingsRow {
            title: "디버그 글 로그"
            desc: "받아쓴 글과 질문 점수를 engine.log에 남겨요. 문제 신고에는 넣지 않아요."

            InkToggle {
                objectName: "debugTextToggle"
                checked: developer.debugText
                onToggled: developer.debugText = checked
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "슬랙"

        SettingsRow {
            objectName: "slackRow"
            title: "슬랙 내부 앱 토큰"
            desc: developer.slackNote

            Row {
                spacing: 8

                TextField {
                    id: tokenField
                    objectName: "slackTokenField"
                    width: 200
                    height: 26
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    echoMode: TextInput.Password
                    placeholderText: "xoxb-…"
                    placeholderTextColor: Theme.ink4
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Monospaced, false, TextScale.scale)
                    color: Theme.ink
                    text: developer.slackToken
                    onTextEdited: developer.slackToken = text
                    background: Rectangle {
                        radius: 6
                        color: Kit.ink(0.045)
                    }
                }
                PressButton {
                    id: saveButton
                    objectName: "slackSave"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: developer.canSaveToken
                    opacity: enabled ? 1 : 0.4
                    text: "저장"
                    onClicked: developer.saveToken()
                    contentItem: OutlineButton {
                        label: saveButton.text
                        tint: Theme.ink
                    }
                }
            }
        }
    }

    ColumnLayout {
        spacing: 8

        PressButton {
            id: restartButton
            objectName: "restartButton"
            enabled: developer.restartMessage === ""
            opacity: enabled ? 1 : 0.4
            text: "적용하고 엔진 다시 띄우기"
            onClicked: developer.restart()
            contentItem: StrongButton {
                label: restartButton.text
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "restartMessage"
            visible: developer.restartMessage !== ""
            text: developer.restartMessage
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
