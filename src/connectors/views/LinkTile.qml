import QtQuick
import Velmo.Connectors
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design

// A browser-connected source's tile in the onboarding guide's sources step: its logo, name
// and what it holds, then, by the source's derived state, the connect button, the wait
// for the browser with its cancel, the failure block with its reconnect, the running sync,
// the connected summary, or (this build cannot connect it) one line without a button. Everything shown comes from `status`.
Item {
    id: root

    required property LinkStatus status
    property string logo
    property string title
    property string subtitle
    property string waitingLine
    property string waitingHint
    // The header menu's one item, and the pick link of the connected summary.
    property string pickLabel

    signal pick()

    readonly property string shows: status.state

    implicitWidth: 240
    implicitHeight: Math.max(100, column.implicitHeight + 28)

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.paper
    }
    // The inner border, stronger while connected.
    Rectangle {
        objectName: "tileBorder"
        anchors.fill: parent
        anchors.margins: 0.5
        radius: 13.5
        color: "transparent"
        border.width: 1
        border.color: Kit.ink(root.shows === "connected" ? 0.35 : 0.1)
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Item {
                implicitWidth: 20
                implicitHeight: 20
                SymbolImage {
                    anchors.centerIn: parent
                    name: root.logo
                    pixelSize: 17
                }
            }
            ColumnLayout {
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    text: root.title
                    font: ScaledFont.font(13.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.subtitle
                    font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
            }
            Item {
                Layout.fillWidth: true
            }
            TileMenu {
                objectName: "tileMenu"
                visible: root.status.tileMenu
                Accessible.name: "더 보기"

                KitMenuItem {
                    objectName: "tileMenuPick"
                    text: root.pickLabel
                    Accessible.name: root.pickLabel
                    onTriggered: root.pick()
                }
            }
        }

        InkButton {
            objectName: "connectButton"
            visible: root.shows === "off"
            text: "연결"
            Accessible.name: text
            onClicked: root.status.connectLink()
        }

        ColumnLayout {
            objectName: "waiting"
            visible: root.shows === "waiting"
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Spinner {
                    running: parent.visible
                    implicitWidth: 14
                    implicitHeight: 14
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.waitingLine
                    font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    elide: Text.ElideRight
                }
                PressButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: "취소"
                    Accessible.name: text
                    onClicked: root.status.cancelWaiting()
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: cancelButton.text
                        font: ScaledFont.font(11.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink3
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.waitingHint
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
        }

        ColumnLayout {
            objectName: "problem"
            visible: root.shows === "failed" || root.shows === "lost" || root.shows === "unavailable"
            Layout.fillWidth: true
            spacing: 6

            Text {
                textFormat: Text.PlainText
                objectName: "problemText"
                Layout.fillWidth: true
                text: root.status.problem
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
            InkButton {
                objectName: "reconnectButton"
                visible: root.shows !== "unavailable"
                text: "다시 연결"
                Accessible.name: text
                onClicked: root.status.connectLink()
            }
        }

        ColumnLayout {
            objectName: "syncing"
            visible: root.shows === "syncing"
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Spinner {
                    running: parent.visible
                    implicitWidth: 14
                    implicitHeight: 14
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "syncLine"
                    Layout.fillWidth: true
                    text: "동기화 중 · " + root.status.step
                    font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink2
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "syncNote"
                visible: root.status.syncNote !== ""
                Layout.fillWidth: true
                text: root.status.syncNote
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
                wrapMode: Text.Wrap
            }
        }

        TileStatusLines {
            objectName: "summary"
            visible: root.shows === "connected"
            Layout.fillWidth: true
            name: root.status.tileName
            detail: root.status.tileDetail
            growing: root.status.tileGrowing
            pickLabel: root.status.tilePick ? root.pickLabel : ""
            onPick: root.pick()
        }
    }
}
