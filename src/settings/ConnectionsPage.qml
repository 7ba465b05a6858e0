pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Connectors
import Velmo.Settings

// The connections pane: how fresh the search data is with "지금 동기화", the four source
// cards, the automatic sync, and the two repairs (rebuilding asks first; clearing has its
// own page). Every text and enabled state follows the keeper, the meeting and the engine.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property ConnectionsModel model: connections

    // Shows a detail page: "githubConnect", "githubRepo" or "clearSearchData".
    signal open(string detail)

    // The two confirmations, as the footer link and the card's menu open them.
    function askRebuild() {
        rebuildAlert.open()
    }
    function askDisconnect() {
        disconnectAlert.open()
    }

    spacing: 0

    ConnectionsModel {
        id: connections
        context: root.context
    }

    PageHeader {
        Layout.fillWidth: true
        title: "연결"
        desc: "연결한 서비스에서 답을 찾아요. 내 계정으로 볼 수 있는 것만 가져와요."
    }

    // The status row; the engine's index report is asked for when it appears. Narrow, the
    // buttons go below the lines rather than squeezing them.
    TrailingRow {
        objectName: "statusRow"
        Layout.fillWidth: true
        Layout.bottomMargin: 30
        spacing: 12
        trailingSpacing: 12
        leadSpacing: 3

        Component.onCompleted: connections.checkIndex()

        lead: [
            Text {
                textFormat: Text.PlainText
                objectName: "headline"
                width: parent.width
                text: connections.headline
                font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
                wrapMode: Text.Wrap
            },
            Text {
                textFormat: Text.PlainText
                objectName: "detail"
                visible: connections.detail !== ""
                width: parent.width
                text: connections.detail
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
        ]
        PressButton {
            id: reconnectButton
            objectName: "reconnectButton"
            visible: connections.offersReconnect
            text: "다시 연결"
            Accessible.name: text
            onClicked: root.open("githubConnect")
            contentItem: OutlineButton {
                label: reconnectButton.text
                tint: Theme.ink
            }
        }
        PressButton {
            id: syncButton
            objectName: "syncButton"
            enabled: connections.canSync
            opacity: enabled ? 1 : 0.4
            text: "지금 동기화"
            Accessible.name: text
            onClicked: connections.sync()
            contentItem: StrongButton {
                label: syncButton.text
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "검색할 자료"

        Column {
            width: parent.width
            spacing: 10
            topPadding: 10

            ConnectedCard {
                objectName: "githubCard"
                width: parent.width
                connected: connections.githubConnected
                login: connections.cardLogin
                second: connections.cardSecond
                picksRepo: connections.cardPicksRepo
                holdings: connections.cardHoldings
                lost: connections.cardLost
                blocker: connections.blocker
                onConnect: root.open("githubConnect")
                onChangeRepo: root.open("githubRepo")
                onDisconnect: root.askDisconnect()
            }
            NotionSettingsCard {
                width: parent.width
                keeper: root.context ? root.context.keeperObject : null
            }
            LinearSettingsCard {
                width: parent.width
                keeper: root.context ? root.context.keeperObject : null
            }
            GDriveSettingsCard {
                width: parent.width
                keeper: root.context ? root.context.keeperObject : null
            }
            Text {
                textFormat: Text.PlainText
                objectName: "disconnectFailed"
                visible: connections.disconnectFailed
                width: parent.width
                text: "이 컴퓨터에서 연결 정보를 지우지 못했어요. 연결은 끊었어요."
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.warn
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "동기화"

        SettingsRow {
            title: "자동 동기화"
            desc: "30분마다 바뀐 게 있는지 보고, 바뀌었으면 동기화해요. 회의 중이면 끝난 뒤에 해요."

            AbstractButton {
                id: autoSyncButton
                objectName: "autoSyncButton"
                padding: 0
                background: null
                contentItem: MenuText {
                    label: connections.autoSync ? "켜짐" : "꺼짐"
                }
                onClicked: autoSyncMenu.open()

                KitMenu {
                    id: autoSyncMenu
                    objectName: "autoSyncMenu"
                    y: autoSyncButton.height

                    KitMenuItem {
                        objectName: "autoSyncOn"
                        text: "켜짐"
                        onTriggered: connections.setAutoSync(true)
                    }
                    KitMenuItem {
                        objectName: "autoSyncOff"
                        text: "꺼짐"
                        onTriggered: connections.setAutoSync(false)
                    }
                }
            }
        }
    }

    // The footer with the two repairs and why they wait.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        FooterLinks {
            Layout.fillWidth: true

            Text {
                textFormat: Text.PlainText
                text: "검색 결과가 이상하면"
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
            FooterLink {
                objectName: "rebuildLink"
                label: "검색 데이터 다시 만들기"
                tint: Theme.ink2
                enabled: connections.canRebuild
                onClicked: root.askRebuild()
            }
            FooterLink {
                objectName: "clearLink"
                label: "검색 데이터 지우기"
                tint: Theme.warn
                enabled: connections.canClear
                onClicked: root.open("clearSearchData")
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "blocker"
            visible: connections.blocker !== ""
            Layout.fillWidth: true
            text: connections.blocker
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
            wrapMode: Text.Wrap
        }
    }

    DisconnectAlert {
        id: rebuildAlert
        objectName: "rebuildAlert"
        title: "검색 데이터를 다시 만들까요?"
        message: "처음부터 다시 만들어요. 오래 걸릴 수 있고, 그동안은 지난 데이터로 찾아요."
        confirmLabel: "다시 만들기"
        confirmTint: Theme.ink
        onConfirmed: connections.rebuild()
    }
    DisconnectAlert {
        id: disconnectAlert
        objectName: "disconnectAlert"
        title: "GitHub 연결을 해제할까요?"
        message: connections.disconnectMessage
        onConfirmed: connections.disconnect()
    }
}
