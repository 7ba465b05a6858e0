import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Account

// The GitHub card of the connections pane. Not connected: the logo, "연결되지 않았어요" and
// "연결" (or, without a client id, why GitHub cannot be connected). Connected: the login,
// the repository and branch, what the engine holds, a lost repository's note, and the
// ellipsis menu with "저장소 바꾸기" and "연결 해제".
Item {
    id: root

    property bool connected: false
    property string login
    property string second
    property string holdings
    property bool lost: false
    // No repository chosen yet: the card offers the picker.
    property bool picksRepo: false
    // Why repository changes wait; empty when they need not.
    property string blocker

    signal connect()
    signal changeRepo()
    signal disconnect()

    implicitWidth: 460
    implicitHeight: row.implicitHeight + 28

    SoftShadow {
        anchors.fill: face
        radius: 12
        blur: 3
        offsetY: 1
        color: Theme.cardShadow
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: Theme.paper
        border.width: 1
        border.color: Kit.ink(0.1)
    }

    // The logo beside the lines, or above them where beside it they would keep less than a
    // few words a line (a small window at a large text size): a word is never broken.
    GridLayout {
        id: row
        readonly property bool stacked: Kit.below(width, 34, columnSpacing, TextScale.scale)
        objectName: "cardGrid"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        columns: stacked ? 1 : 2
        columnSpacing: 12
        rowSpacing: 10

        LogoTile {
            Layout.alignment: root.connected ? Qt.AlignTop : Qt.AlignVCenter
            logo: "ServiceGitHub"
            size: 34
        }

        // The name and lines, the button or menu beside them or, where the lines would be
        // squeezed to a few words, below them.
        TrailingRow {
            objectName: "githubBody"
            Layout.alignment: root.connected ? Qt.AlignTop : Qt.AlignVCenter
            Layout.fillWidth: true
            spacing: 12
            leadSpacing: 3
            topAligned: root.connected

            lead: [
                RowLayout {
                    width: parent.width
                    spacing: 6

                    Text {
                        textFormat: Text.PlainText
                        objectName: "githubTitle"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: "GitHub"
                        elide: Text.ElideRight
                        font: ScaledFont.font(14, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink
                    }
                    // A long login is cut in the room the card has, the menu staying inside
                    // it; its tip reads it whole.
                    Text {
                        id: loginText
                        textFormat: Text.PlainText
                        objectName: "githubLogin"
                        visible: root.connected && root.login !== ""
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: root.login
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink3

                        HoverHandler {
                            id: loginHover
                        }
                        KitToolTip {
                            objectName: "githubLoginTip"
                            visible: loginHover.hovered && loginText.truncated
                            text: root.login
                        }
                    }
                },
                Text {
                    textFormat: Text.PlainText
                    objectName: "githubNotConnected"
                    visible: !root.connected
                    width: parent.width
                    text: "연결되지 않았어요"
                    elide: Text.ElideRight
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    CutTip {}
                },
                Text {
                    textFormat: Text.PlainText
                    objectName: "githubSecond"
                    visible: root.connected && root.second !== ""
                    width: parent.width
                    text: root.second
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    elide: Text.ElideRight
                    CutTip {}
                },
                Item {
                    // With the column's spacing, 6 above the button.
                    visible: pickRepo.visible
                    width: 1
                    height: 3
                },
                PressButton {
                    id: pickRepo
                    objectName: "githubPickRepo"
                    visible: root.connected && root.picksRepo
                    enabled: root.blocker === ""
                    text: "저장소 고르기"
                    Accessible.name: text
                    onClicked: root.changeRepo()
                    contentItem: OutlineButton {
                        label: pickRepo.text
                        tint: Theme.ink
                    }
                },
                Text {
                    textFormat: Text.PlainText
                    objectName: "githubHoldings"
                    visible: root.connected && root.holdings !== ""
                    width: parent.width
                    text: root.holdings
                    wrapMode: Text.Wrap
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                },
                Text {
                    textFormat: Text.PlainText
                    objectName: "githubLost"
                    visible: root.connected && root.lost
                    width: parent.width
                    text: "GitHub에서 이 저장소를 볼 수 없어서 PR과 이슈를 검색에서 뺐어요. 권한을 확인한 뒤 다시 동기화하고, 다른 저장소로 바뀌었다면 '다시 만들기'를 눌러 주세요."
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    wrapMode: Text.Wrap
                }
            ]

            PressButton {
                id: connectButton
                objectName: "githubConnect"
                // Without a registered GitHub app the page offers the terminal's gh login.
                visible: !root.connected
                text: "연결"
                Accessible.name: text
                onClicked: root.connect()
                contentItem: OutlineButton {
                    label: connectButton.text
                    tint: Theme.ink
                }
            }
            TileMenu {
                objectName: "githubMenu"
                visible: root.connected
                y: 2
                Accessible.name: "더 보기"

                KitMenuItem {
                    objectName: "githubChangeRepo"
                    text: "저장소 바꾸기"
                    enabled: root.blocker === ""
                    Accessible.name: text
                    onTriggered: root.changeRepo()
                }
                KitMenuItem {
                    objectName: "githubDisconnect"
                    text: "연결 해제"
                    Accessible.name: text
                    destructive: true
                    onTriggered: root.disconnect()
                }
            }
        }
    }
}
