import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding
import Velmo.Connectors

// The guide's sources step: the tiles page (GitHub with its repository, Notion, Linear,
// Google Drive and the sources still to come, with a reminder toggle), or the GitHub
// connect page or the repository page in a scroll view. The page lives in the model.
Item {
    id: root

    required property OnboardingPages pages
    readonly property OnboardingModel model: pages ? pages.model : null
    readonly property string page: model ? model.sourcesPage : "tools"

    signal forward()

    // The connector's own pages come and go with the page: leaving one ends its flow.
    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.fill: parent

        function load() {
            if (root.page === "github")
                setSource("GitHubStepPage.qml", { "pages": root.pages })
            else if (root.page === "repos")
                setSource("RepoStepPage.qml", { "pages": root.pages })
            else
                source = ""
        }
    }
    onPageChanged: pageLoader.load()
    Component.onCompleted: pageLoader.load()

    ColumnLayout {
        objectName: "toolsPage"
        anchors.fill: parent
        visible: root.page === "tools"
        spacing: 0

        StepTitle {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 14
            mood: root.pages && root.pages.ready ? "happy" : "listening"
            title: "어디에서 답을 찾을까요?"
            sub: "우리 팀 코드와 문서를 연결하면 거기서 답을 찾아요."
        }
        Item {
            implicitHeight: 22
        }
        GridLayout {
            id: grid
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            columns: 2
            columnSpacing: 10
            rowSpacing: 10

            readonly property real column: (root.width - 64 - 10) / 2

            GuideTile {
                objectName: "githubTile"
                readonly property bool strong: root.pages !== null && root.pages.github !== "connect"
                                               && root.pages.github !== "pick"

                Layout.preferredWidth: grid.column
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                minimumHeight: strong ? 128 : 100
                outline: strong ? 0.35 : 0.1

                TileHead {
                    name: "GitHub"
                    what: "코드, 문서, 이슈와 PR"
                    symbol: "chevron.left.forwardslash.chevron.right"
                    logo: "ServiceGitHub"
                }
                InkButton {
                    objectName: "githubConnect"
                    visible: root.pages !== null && root.pages.github === "connect"
                    text: "연결"
                    onClicked: root.pages.showPage("github")
                }
                InkButton {
                    objectName: "githubPick"
                    visible: root.pages !== null && root.pages.github === "pick"
                    text: "저장소 고르기"
                    onClicked: root.pages.showPage("repos")
                }
                Column {
                    width: parent.width
                    spacing: 4
                    visible: root.pages !== null && root.pages.github === "syncing"

                    Row {
                        spacing: 6
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 12
                            implicitHeight: 12
                            running: parent.visible
                        }
                        GuideText {
                            objectName: "syncRow"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, grid.column - 28 - 18)
                            text: "동기화 중 · " + (root.pages ? root.pages.stepLine : "")
                            size: 11.5
                            weight: Font.Medium
                            color: Theme.ink2
                            elide: Text.ElideRight
                        }
                    }
                    GuideText {
                        objectName: "firstSyncNote"
                        width: parent.width
                        visible: root.pages !== null && root.pages.firstSync
                        text: "처음 동기화가 끝나야 답할 수 있어요. 보통 몇 분 걸려요."
                        size: 11
                        color: Theme.ink3
                        wrapMode: Text.Wrap
                    }
                }
                Row {
                    spacing: 6
                    visible: root.pages !== null && root.pages.github === "login"

                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.circle.fill"
                        pixelSize: 11
                        color: Theme.live
                    }
                    GuideText {
                        objectName: "loginRow"
                        anchors.verticalCenter: parent.verticalCenter
                        text: (root.pages ? root.pages.githubLogin : "") + " 연결됨"
                        size: 11.5
                        weight: Font.Medium
                        color: Theme.ink2
                    }
                }
                RowLayout {
                    width: parent.width
                    spacing: 6
                    visible: root.pages !== null && root.pages.github === "unknown"

                    SymbolImage {
                        name: "exclamationmark.circle"
                        pixelSize: 11
                        weight: Font.DemiBold
                        color: Theme.ink3
                    }
                    GuideText {
                        objectName: "loginUnknown"
                        Layout.fillWidth: true
                        text: "로그인을 확인하지 못했어요"
                        size: 11.5
                        weight: Font.Medium
                        color: Theme.ink2
                        elide: Text.ElideRight
                    }
                    Button {
                        objectName: "reconnect"
                        padding: 0
                        background: null
                        text: "다시 연결"
                        contentItem: GuideText {
                            text: "다시 연결"
                            size: 11.5
                            weight: Font.DemiBold
                        }
                        onClicked: root.pages.showPage("github")
                    }
                }
                // The repository button: the repository and its branch; it opens the picker.
                AbstractButton {
                    objectName: "repoRow"
                    width: parent.width
                    height: 28
                    visible: root.pages !== null && root.pages.repository !== ""
                             && root.pages.github !== "connect" && root.pages.github !== "pick"
                    onClicked: root.pages.showPage("repos")
                    background: Rectangle {
                        radius: 8
                        color: Theme.fill
                    }
                    contentItem: RowLayout {
                        spacing: 4
                        GuideText {
                            objectName: "repoName"
                            Layout.leftMargin: 10
                            Layout.preferredWidth: implicitWidth
                            Layout.maximumWidth: grid.column - 28 - 20 - 13 - (root.pages.branch !== "" ? 84 : 0)
                            text: root.pages ? root.pages.repository : ""
                            size: 12
                            weight: Font.Medium
                            elide: Text.ElideRight
                        }
                        GuideText {
                            objectName: "repoBranch"
                            visible: root.pages !== null && root.pages.branch !== ""
                            text: "· " + (root.pages ? root.pages.branch : "")
                            size: 12
                            color: Theme.ink3
                            elide: Text.ElideRight
                            Layout.maximumWidth: 80
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        SymbolImage {
                            Layout.rightMargin: 10
                            name: "chevron.up.chevron.down"
                            pixelSize: 9
                            weight: Font.DemiBold
                            color: Theme.ink3
                        }
                    }
                }
            }
            NotionTile {
                Layout.preferredWidth: grid.column
                Layout.fillHeight: true
                keeper: root.pages ? root.pages.keeper : null
            }
            LinearTile {
                Layout.preferredWidth: grid.column
                Layout.fillHeight: true
                keeper: root.pages ? root.pages.keeper : null
            }
            GDriveTile {
                Layout.preferredWidth: grid.column
                Layout.fillHeight: true
                keeper: root.pages ? root.pages.keeper : null
            }
            // The sources still to come: Slack, with a reminder toggle.
            GuideTile {
                id: soon
                readonly property var modelData: ({ "id": "slack", "name": "슬랙", "what": "채널에서 나눈 대화",
                                                      "symbol": "number" })
                readonly property bool notified: root.model !== null
                                                 && root.model.notify.indexOf(modelData.id) >= 0

                objectName: "soonTile"
                Layout.preferredWidth: grid.column
                Layout.fillHeight: true

                TileHead {
                    name: soon.modelData.name
                    what: soon.modelData.what
                    symbol: soon.modelData.symbol
                    live: false
                }
                TextMetrics {
                    id: notifyMetrics
                    text: soon.notified ? "준비되면 알려 드릴게요" : "준비 중 · 알림 받기"
                    font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, false, 1)
                }
                AbstractButton {
                    objectName: "notifyToggle"
                    implicitWidth: notifyMetrics.width + 10 + 5 + 20
                    implicitHeight: 26
                    onClicked: root.model.toggleNotify(soon.modelData.id)
                    background: Rectangle {
                        radius: height / 2
                        color: soon.notified ? Kit.ink(0.08) : "transparent"
                        border.width: soon.notified ? 0 : 1
                        border.color: Kit.ink(0.12)
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 5
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: soon.notified ? "bell.fill" : "bell"
                                pixelSize: 10
                                weight: Font.DemiBold
                                color: soon.notified ? Theme.ink : Theme.ink3
                            }
                            GuideText {
                                objectName: "notifyText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: soon.notified ? "준비되면 알려 드릴게요" : "준비 중 · 알림 받기"
                                size: 11.5
                                weight: Font.Medium
                                color: soon.notified ? Theme.ink : Theme.ink3
                            }
                        }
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
            Layout.rightMargin: 32
            Layout.bottomMargin: 22
            text: "계속"
            enabled: root.pages !== null && root.pages.canContinue
            opacity: enabled ? 1 : 0.35
            onClicked: root.forward()
        }
    }
}
