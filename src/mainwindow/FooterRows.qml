pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Account
import Velmo.Onboarding
import Velmo.MainWindow

// The footer under the meeting list, each row only while the footer model lists it: the
// voice-model download, a running sync, a refused GitHub connection, a new version, the
// unfinished setup tasks with their popover, on a desktop without a tray how to reach and
// quit Velmo, and the account (not in the compact list).
Column {
    id: root

    required property SidebarFooterModel footer
    // The application's update state, for the button of the update row: an object with
    // restartFrom(place); absent, the button does nothing.
    property var update: null

    readonly property var rows: root.footer ? root.footer.rows : []

    spacing: 0

    VoiceModelRow {
        objectName: "footerVoice"
        visible: root.rows.includes("voice")
        width: root.width
        row: root.footer ? root.footer.voice : ({})
        onRetry: root.footer.retryVoice()
    }

    AbstractButton {
        id: syncRow
        objectName: "footerSync"
        visible: root.rows.includes("sync")
        width: root.width
        hoverEnabled: true
        KitToolTip {
            visible: syncRow.hovered
            delay: 600
            text: "설정 → 연결에서 자세히 봐요"
        }
        background: Item {}
        padding: 0
        contentItem: Column {
            leftPadding: 14
            rightPadding: 14
            topPadding: 8
            bottomPadding: 8
            spacing: 5
            Item {
                width: root.width - 28
                height: children[0].implicitHeight
                Text {
                    textFormat: Text.PlainText
                    text: root.footer ? root.footer.syncTitle : ""
                    font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "syncPercent"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    visible: text !== ""
                    text: root.footer ? root.footer.syncPercent : ""
                    font: ScaledFont.font(11.5, Font.Medium, ScaledFont.Default, true, TextScale.scale)
                    color: Theme.ink3
                }
            }
            SyncBar {
                width: root.width - 28
                fraction: root.footer ? root.footer.syncFraction : 0
            }
            Column {
                visible: root.footer !== null && root.footer.syncRows.length > 0
                spacing: 3
                Repeater {
                    model: root.footer ? root.footer.syncRows : []
                    delegate: SyncRowLine {
                        required property var modelData
                        name: modelData.name
                        detail: modelData.detail
                        state: modelData.state
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "syncText"
                visible: root.footer !== null && root.footer.syncRows.length === 0
                width: root.width - 28
                text: root.footer ? root.footer.syncText : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
            }
            Text {
                textFormat: Text.PlainText
                visible: text !== ""
                width: root.width - 28
                text: root.footer ? root.footer.syncNote : ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        onClicked: root.footer.openConnections()
    }

    component DotRow: AbstractButton {
        id: dotRow
        property string text2
        property string trailing
        property string trailingSymbol
        hoverEnabled: true
        height: 36
        padding: 0
        background: Item {}
        contentItem: Item {
            Rectangle {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: Theme.warn
            }
            Text {
                textFormat: Text.PlainText
                x: 28
                anchors.verticalCenter: parent.verticalCenter
                text: dotRow.text2
                font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
            }
            Text {
                textFormat: Text.PlainText
                visible: dotRow.trailing !== ""
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                text: dotRow.trailing
                font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            SymbolImage {
                visible: dotRow.trailingSymbol !== ""
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                name: dotRow.trailingSymbol
                pixelSize: 10 * TextScale.scale
                weight: Font.DemiBold
                color: Theme.ink3
            }
        }
    }

    DotRow {
        id: gitHubRow
        objectName: "footerGitHub"
        visible: root.rows.includes("github")
        width: root.width
        text2: "GitHub 연결이 끊겼어요"
        trailing: "다시 연결"
        KitToolTip {
            visible: gitHubRow.hovered
            delay: 600
            text: "설정 → 연결에서 다시 연결해요"
        }
        onClicked: root.footer.openConnections()
    }

    UpdateRow {
        objectName: "footerUpdate"
        visible: root.rows.includes("update")
        width: root.width
        title: root.footer ? root.footer.updateTitle : ""
        line: root.footer ? root.footer.updateLine : ""
        button: root.footer ? root.footer.updateButton : ""
        help: root.footer ? root.footer.updateHelp : ""
        hasNotes: root.footer !== null && root.footer.hasNotes
        onRestart: if (root.update) root.update.restartFrom("main")
        onOpenNotes: root.footer.openNotes()
    }

    DotRow {
        id: leftoversRow
        objectName: "footerLeftovers"
        visible: root.rows.includes("leftovers")
        width: root.width
        text2: root.footer ? root.footer.leftoversLabel : ""
        trailingSymbol: "chevron.up"
        onClicked: root.footer.showLeftovers = !root.footer.showLeftovers

        Popup {
            id: popover
            objectName: "leftoversPopover"
            visible: root.footer !== null && root.footer.showLeftovers && leftoversRow.visible
            y: -height - 4
            x: 8
            width: 340
            padding: 16
            onClosed: if (root.footer) root.footer.showLeftovers = false
            background: Rectangle {
                radius: 12
                color: Theme.paper
                border.width: 1
                border.color: Kit.ink(0.1)
            }
            contentItem: Column {
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    text: "남은 일"
                    font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                LeftoverList {
                    objectName: "footerLeftoverList"
                    width: 340 - 32
                    items: root.footer ? root.footer.leftoverCards : []
                    onFix: index => root.footer.fixLeftover(index)
                    onDismiss: index => root.footer.dismissLeftover(index)
                }
            }
        }
    }

    // How to reach and quit Velmo without a tray, until its close button is pressed.
    Item {
        objectName: "footerNoTray"
        visible: root.rows.includes("noTray")
        width: root.width
        // The column leaves a hidden row out; its height follows the note's text alone.
        implicitHeight: noTrayText.implicitHeight
        Text {
            id: noTrayText
            objectName: "footerNoTrayText"
            width: parent.width - (root.footer !== null && root.footer.noTrayClosable ? closeNoTray.width + 4 : 8)
            leftPadding: 14
            rightPadding: 0
            topPadding: 8
            bottomPadding: 8
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.footer ? root.footer.noTrayNote : ""
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink2
        }
        PressButton {
            id: closeNoTray
            objectName: "closeNoTray"
            visible: root.footer !== null && root.footer.noTrayClosable
            anchors { right: parent.right; rightMargin: 6; top: parent.top; topMargin: 2 }
            hoverEnabled: true
            Accessible.name: "닫기"
            KitToolTip {
                visible: closeNoTray.hovered
                delay: 600
                text: "닫기"
            }
            contentItem: IconButton {
                symbol: "xmark"
            }
            onClicked: root.footer.closeNoTrayNote()
        }
    }

    Rectangle {
        visible: root.rows.includes("account") || root.rows.includes("signIn")
        width: root.width
        height: 1
        color: Theme.hairline
    }

    Item {
        objectName: "footerAccount"
        visible: root.rows.includes("account")
        width: root.width
        height: 56
        Avatar {
            id: avatar
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            size: 26
        }
        Column {
            x: avatar.x + avatar.width + 9
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - x - 14 - gear.width - 9)
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.footer ? root.footer.accountName : ""
                elide: Text.ElideRight
                font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Text {
                textFormat: Text.PlainText
                objectName: "accountLine"
                width: parent.width
                text: root.footer ? root.footer.accountLine : ""
                elide: Text.ElideRight
                font: ScaledFont.font(11, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        PressButton {
            id: gear
            objectName: "accountSettings"
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            hoverEnabled: true
            KitToolTip {
                visible: gear.hovered
                delay: 600
                text: root.footer ? root.footer.settingsHelp : ""
            }
            contentItem: IconButton {
                symbol: "gearshape"
            }
            onClicked: root.footer.openAccountSettings()
        }
    }

    SignInCard {
        objectName: "footerSignIn"
        visible: root.rows.includes("signIn")
        width: root.width
        onSignIn: root.footer.signIn()
        onSettings: root.footer.openAccountSettings()
    }
}
