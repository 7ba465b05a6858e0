import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding
import Velmo.Connectors

// The guide's sources step: the tiles page (GitHub with its repository, Notion, Linear and
// Google Drive; no tile for a source still to come, as nobody could tell of it later), or
// the GitHub connect page or the repository page in a scroll view. The page lives in the
// model.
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
            // A layout fills the height it is given by default: the tiles would share the
            // room meant to stay empty above "계속" and grow twice their height.
            Layout.fillHeight: false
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
                // The login, shortened inside the tile (the whole of it as a tooltip), then
                // "연결됨", never shortened.
                RowLayout {
                    id: loginRow
                    objectName: "loginRow"
                    readonly property string login: root.pages ? root.pages.githubLogin : ""
                    width: parent.width
                    spacing: 6
                    visible: root.pages !== null && root.pages.github === "login"

                    SymbolImage {
                        name: "checkmark.circle.fill"
                        pixelSize: 11
                        color: Theme.live
                    }
                    GuideText {
                        id: loginName
                        objectName: "loginName"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: loginRow.login
                        size: 11.5
                        weight: Font.Medium
                        color: Theme.ink2
                        maximumLineCount: 1
                        elide: Kit.elideFor(loginRow.login)

                        HoverHandler {
                            id: loginHover
                        }
                        KitToolTip {
                            visible: loginHover.hovered
                            text: loginName.text
                        }
                    }
                    GuideText {
                        objectName: "loginConnected"
                        // A word space from the login, not the row's gap.
                        Layout.leftMargin: -3
                        text: "연결됨"
                        size: 11.5
                        weight: Font.Medium
                        color: Theme.ink2
                    }
                    Item {
                        Layout.fillWidth: true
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
                    id: repoRow
                    objectName: "repoRow"
                    width: parent.width
                    height: 28
                    hoverEnabled: true
                    visible: root.pages !== null && root.pages.repository !== ""
                             && root.pages.github !== "connect" && root.pages.github !== "pick"
                    onClicked: root.pages.showPage("repos")
                    // A name cut short is read whole in the tip, as the login is.
                    KitToolTip {
                        objectName: "repoTip"
                        visible: repoRow.hovered
                        text: root.pages ? root.pages.repository
                                           + (root.pages.branch !== "" ? " · " + root.pages.branch : "") : ""
                    }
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
