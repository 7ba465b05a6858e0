pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Connectors

// The page on which the user chooses the GitHub repository and branch the engine indexes:
// the engine's list with organisation access notes, a search field, the rows with the
// indexed repository checked and the picked one highlighted, the branch menu and the
// confirm button. The settings and the onboarding guide show it.
ColumnLayout {
    id: root

    property RepoPickerModel model

    signal back()
    // Only offered when model.canReconnect is set.
    signal reconnect()

    spacing: 0

    Component.onCompleted: if (root.model) root.model.start()

    Connections {
        target: root.model
        function onBack() { root.back() }
    }

    readonly property string load: root.model ? root.model.load : "loading"

    DetailHeader {
        objectName: "backLink"
        back: "연결"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: "어느 저장소에서 찾을까요?"
        desc: "내 GitHub 계정으로 볼 수 있는 저장소예요. 고른 저장소의 코드, 문서, 이슈와 PR을 이 컴퓨터에 받아서 찾아요."
    }

    Text {
        textFormat: Text.PlainText
        objectName: "loadingText"
        visible: root.load === "loading"
        text: "저장소를 불러오는 중이에요"
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: Theme.ink3
    }

    ColumnLayout {
        objectName: "failed"
        visible: root.load === "failed"
        Layout.fillWidth: true
        spacing: 14

        Text {
            textFormat: Text.PlainText
            objectName: "failMessage"
            Layout.fillWidth: true
            text: root.model ? root.model.failMessage : ""
            font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        PressButton {
            objectName: "reconnectButton"
            visible: root.model !== null && root.model.offersReconnect
            contentItem: StrongButton {
                label: "GitHub 다시 연결"
                icon: "arrow.clockwise"
            }
            onClicked: root.reconnect()
        }
        PressButton {
            objectName: "reloadButton"
            visible: root.model !== null && !root.model.offersReconnect
            contentItem: OutlineButton {
                label: "다시 불러오기"
                tint: Theme.ink
            }
            onClicked: root.model.reloadList()
        }
    }

    ColumnLayout {
        objectName: "loaded"
        visible: root.load === "loaded"
        Layout.fillWidth: true
        spacing: 0

        Repeater {
            model: root.model ? root.model.needsApproval : []
            delegate: SettingsRow {
                id: approvalRow
                required property string modelData
                objectName: "approvalRow"
                Layout.fillWidth: true
                title: modelData + " 저장소는 관리자 승인이 필요해요"
                desc: root.model ? root.model.approvalNote : ""

                PressButton {
                    objectName: "requestButton"
                    visible: root.model?.hasApprovalPage ?? false
                    contentItem: OutlineButton {
                        label: "승인 요청하기"
                        tint: Theme.ink
                    }
                    onClicked: root.model.requestApproval()
                }
            }
        }
        Repeater {
            model: root.model ? root.model.needsSso : []
            delegate: SettingsRow {
                required property string modelData
                objectName: "ssoRow"
                Layout.fillWidth: true
                title: modelData + " 저장소는 회사 SSO 로그인이 필요해요"
                desc: "브라우저에서 회사 SSO로 로그인한 뒤 다시 불러와 주세요."
            }
        }

        // Organisation access: a note, or a box with the button to GitHub's page.
        Text {
            textFormat: Text.PlainText
            objectName: "orgNote"
            visible: root.model !== null && !root.model.hasApprovalPage
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: root.model ? root.model.orgNote : ""
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
            wrapMode: Text.Wrap
        }
        Rectangle {
            objectName: "orgBox"
            visible: root.model !== null && root.model.hasApprovalPage
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            implicitHeight: orgRow.implicitHeight + 24
            radius: 10
            color: Theme.fill

            RowLayout {
                id: orgRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "조직 저장소가 안 보이나요?"
                        font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "GitHub에서 조직 옆의 Grant를 눌러요. 조직 관리자가 아니면 Request를 누르고, 관리자가 승인하면 보여요. 돌아오면 목록을 다시 불러와요."
                        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink2
                        wrapMode: Text.Wrap
                    }
                }
                Item {
                    Layout.minimumWidth: 8
                }
                PressButton {
                    objectName: "grantButton"
                    Layout.minimumWidth: implicitWidth
                    contentItem: OutlineButton {
                        label: "조직 권한 열기"
                        icon: "arrow.up.right"
                        tint: Theme.ink
                    }
                    onClicked: root.model.openGrant()
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "noRepos"
            visible: root.model !== null && root.model.noRepos
            Layout.topMargin: 11
            Layout.bottomMargin: 11
            text: "볼 수 있는 저장소가 없어요."
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }

        Rectangle {
            objectName: "search"
            visible: root.model !== null && !root.model.noRepos
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            implicitHeight: 30
            radius: 8
            color: Kit.ink(0.045)

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 7

                SymbolImage {
                    name: "magnifyingglass"
                    pixelSize: 12 * TextScale.scale
                    weight: Font.Medium
                    color: Theme.ink3
                }
                TextField {
                    objectName: "searchField"
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    placeholderText: "저장소 검색"
                    placeholderTextColor: Theme.ink3
                    color: Theme.ink
                    font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    text: root.model ? root.model.query : ""
                    onTextEdited: root.model.query = text
                }
            }
        }

        Flickable {
            id: list
            objectName: "repoList"
            visible: root.model !== null && !root.model.noRepos
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 280)
            contentWidth: width
            contentHeight: rowsColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: rowsColumn
                width: list.width

                Repeater {
                    model: root.model ? root.model.rows : []
                    delegate: AbstractButton {
                        id: rowButton
                        required property var modelData
                        objectName: "repoRow"
                        width: parent ? parent.width : 0
                        height: 36
                        padding: 0
                        Accessible.selected: rowButton.modelData.selected
                        onClicked: root.model.pick(rowButton.modelData.fullName)

                        background: Rectangle {
                            radius: 7
                            color: rowButton.modelData.chosen ? SettingsStyle.selected : "transparent"
                        }
                        contentItem: RowLayout {
                            spacing: 8

                            Item {
                                Layout.preferredWidth: 2
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "repoName"
                                // Its own width; shortened only when the row is too narrow.
                                Layout.maximumWidth: rowButton.width - 130
                                text: rowButton.modelData.fullName
                                font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                                color: Theme.ink
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            SymbolImage {
                                objectName: "lock"
                                visible: rowButton.modelData.isPrivate
                                name: "lock"
                                pixelSize: 10.5 * TextScale.scale
                                weight: Font.Normal
                                color: Theme.ink3
                                Accessible.name: "비공개"
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "pushedDate"
                                visible: rowButton.modelData.pushed !== ""
                                text: rowButton.modelData.pushed
                                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                                color: Theme.ink3
                            }
                            SymbolImage {
                                objectName: "check"
                                name: "checkmark"
                                pixelSize: 11 * TextScale.scale
                                weight: Font.DemiBold
                                color: Theme.ink
                                opacity: rowButton.modelData.indexed ? 1 : 0
                                Accessible.ignored: !rowButton.modelData.indexed
                            }
                            Item {
                                Layout.preferredWidth: 2
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "choice"
            visible: root.model !== null && root.model.hasChosen && !root.model.noRepos
            Layout.fillWidth: true
            spacing: 0

            SettingsRow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                title: "브랜치"

                AbstractButton {
                    id: branchButton
                    objectName: "branchButton"
                    padding: 0
                    background: null
                    contentItem: MenuText {
                        label: root.model ? root.model.branchLabel : ""
                    }
                    onClicked: branchMenu.open()

                    KitMenu {
                        id: branchMenu
                        objectName: "branchMenu"
                        y: branchButton.height

                        Instantiator {
                            model: root.model ? root.model.branchItems : []
                            delegate: KitMenuItem {
                                id: branchItem
                                required property var modelData
                                text: branchItem.modelData.label
                                onTriggered: root.model.chooseBranch(branchItem.modelData.name)
                            }
                            onObjectAdded: (index, object) => branchMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => branchMenu.removeItem(object)
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.topMargin: 10
                spacing: 6

                PressButton {
                    objectName: "syncButton"
                    enabled: root.model !== null && root.model.canSync
                    opacity: enabled ? 1 : 0.4
                    contentItem: StrongButton {
                        label: "이 저장소로 동기화"
                    }
                    onClicked: root.model.sync()
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "reason"
                    visible: text !== ""
                    text: root.model ? root.model.reason : ""
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
            }
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
