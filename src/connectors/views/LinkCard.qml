import QtQuick
import Velmo.Connectors
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Account

// A browser-connected source's card in the settings' connections pane: its logo, name and
// state lines, and by state a connect, cancel or reconnect button, or (connected or
// syncing) the ellipsis menu with the source's picker and "연결 해제", which asks first.
Item {
    id: root

    required property LinkStatus status
    property string logo
    property string title
    property string pickLabel
    property string alertTitle
    property string alertMessage
    // The confirmation is showing.
    readonly property alias askingDisconnect: alert.visible

    signal pick()

    // Shows the disconnect confirmation, as the menu's "연결 해제" does.
    function askDisconnect() {
        alert.open()
    }

    readonly property string shows: status.state

    implicitWidth: 460
    implicitHeight: row.implicitHeight + 28

    // Drawn, as on the other settings cards: a blur effect would load the shader compiler
    // into the process with the first main window, and keep it there.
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
            Layout.alignment: Qt.AlignTop
            logo: root.logo
            size: 34
        }

        // The name and state lines, the buttons beside them or, where the lines would
        // be squeezed to a few words, below them.
        TrailingRow {
            objectName: "cardBody"
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 12
            trailingSpacing: 8
            leadSpacing: 3
            topAligned: true

            lead: [
                Text {
                    textFormat: Text.PlainText
                    objectName: "cardTitle"
                    width: parent.width
                    text: root.title
                    elide: Text.ElideRight
                    font: ScaledFont.font(14, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                    CutTip {}
                },
                // A reason (the connection lost, none possible in this build) wraps to be
                // read whole; a state line cut short reads whole in its tip.
                Text {
                    id: cardLine
                    readonly property bool reason: root.shows === "lost" || root.shows === "unavailable"
                    textFormat: Text.PlainText
                    objectName: "cardLine"
                    width: parent.width
                    text: root.status.cardLine
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    wrapMode: reason ? Text.Wrap : Text.NoWrap
                    elide: reason ? Text.ElideNone : Text.ElideRight

                    HoverHandler {
                        id: lineHover
                    }
                    KitToolTip {
                        objectName: "cardLineTip"
                        visible: lineHover.hovered && cardLine.truncated
                        text: root.status.cardLine
                    }
                },
                Text {
                    textFormat: Text.PlainText
                    objectName: "cardNote"
                    visible: root.status.cardNote !== ""
                    width: parent.width
                    text: root.status.cardNote
                    font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    elide: Text.ElideRight
                    CutTip {}
                }
            ]

            PressButton {
                id: mainButton
                objectName: "cardButton"
                visible: !root.status.cardMenu && root.shows !== "unavailable"
                text: root.shows === "off" ? "연결" : root.shows === "waiting" ? "취소" : "다시 연결"
                Accessible.name: text
                onClicked: root.shows === "waiting" ? root.status.cancelWaiting() : root.status.connectLink()
                contentItem: OutlineButton {
                    label: mainButton.text
                    tint: Theme.ink
                }
            }
            PressButton {
                id: pickButton
                objectName: "cardPickButton"
                visible: root.status.cardPickButton
                text: root.pickLabel
                Accessible.name: text
                onClicked: root.pick()
                contentItem: OutlineButton {
                    label: pickButton.text
                    tint: Theme.ink
                }
            }
            TileMenu {
                id: menu
                objectName: "cardMenu"
                visible: root.status.cardMenu
                y: 2
                Accessible.name: "더 보기"

                KitMenuItem {
                    objectName: "cardMenuPick"
                    visible: root.status.cardPickItem
                    height: visible ? implicitHeight : 0
                    text: root.pickLabel
                    Accessible.name: text
                    onTriggered: root.pick()
                }
                KitMenuItem {
                    objectName: "cardMenuDisconnect"
                    text: "연결 해제"
                    Accessible.name: text
                    destructive: true
                    onTriggered: root.askDisconnect()
                }
            }
        }
    }

    DisconnectAlert {
        id: alert
        objectName: "disconnectAlert"
        title: root.alertTitle
        message: root.alertMessage
        onConfirmed: root.status.disconnectLink()
    }
}
