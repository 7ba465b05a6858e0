import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Account

// The account pane of the settings: who is signed in and how; the provider buttons while
// signed out, or the wait for approval; this month's usage and meeting time; the host's
// AI-problem section; signing out and deleting the account, each behind a confirmation.
// The host gives the month's meeting time text, its answer count and the problem section.
Column {
    id: root

    property string meetingTime: "0분"
    property int answers: 0
    // An IANA zone for the reset day; empty: the computer's own.
    property string timeZone: ""
    // The settings' AI-problem section, placed between the usage and the account sections.
    property Component aiProblem
    readonly property AccountPageModel model: page

    width: parent ? parent.width : implicitWidth
    spacing: 0

    AccountPageModel {
        id: page
        meetingTime: root.meetingTime
        answers: root.answers
        timeZone: root.timeZone
    }

    Component.onCompleted: page.appeared()

    // 1. Header. The name and line beside the avatar, or under it where the room beside it
    // would leave them a few words a line (a narrow window, a large text size), so that a
    // word never has to break; a longer name or line wraps.
    Item {
        id: headerBlock
        readonly property bool stacked: Kit.below(root.width, avatar.width, header.columnSpacing, TextScale.scale)
        width: root.width
        height: header.implicitHeight + 34

        Grid {
            id: header
            objectName: "accountHeader"
            width: parent.width
            columns: headerBlock.stacked ? 1 : 2
            columnSpacing: 14
            rowSpacing: 10
            verticalItemAlignment: Grid.AlignVCenter

            Avatar {
                id: avatar
                size: 52
            }
            Column {
                width: headerBlock.stacked ? header.width : Math.max(0, header.width - avatar.width - header.columnSpacing)
                spacing: 3

                Text {
                    textFormat: Text.PlainText
                    objectName: "accountName"
                    width: parent.width
                    text: page.name
                    wrapMode: Text.Wrap
                    font: ScaledFont.font(20, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "accountSubtitle"
                    width: parent.width
                    text: page.subtitle
                    wrapMode: Text.Wrap
                    font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
            }
        }
    }

    // 2. Sign-in (signed out) or the wait for approval.
    SettingsSection {
        objectName: "signInSection"
        visible: page.signInOffered && !page.signedIn
        width: root.width
        title: "로그인"
        desc: "로그인하면 Velmo AI로 회의를 듣고 답해요. 이름과 이메일만 받아요."

        Item {
            width: parent.width
            height: signInColumn.implicitHeight + 28

            Column {
                id: signInColumn
                y: 14
                width: parent.width
                spacing: 10

                Text {
                    textFormat: Text.PlainText
                    objectName: "accountFailure"
                    visible: page.failedMessage !== ""
                    width: parent.width
                    text: page.failedMessage
                    font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.warn
                    wrapMode: Text.Wrap
                }
                SignInButtons {
                    width: parent.width
                }
            }
        }
    }
    SettingsSection {
        objectName: "approvalSection"
        visible: page.waiting
        width: root.width
        title: "Velmo AI"

        SettingsRow {
            title: "승인을 기다리고 있어요"
            desc: "지금은 승인받은 분만 쓸 수 있어요. 승인되면 앱을 다시 열지 않아도 바로 써요."

            PressButton {
                objectName: "recheckButton"
                onClicked: page.recheck()
                contentItem: OutlineButton {
                    label: "다시 확인"
                }
            }
        }
    }

    // 3. Usage.
    SettingsSection {
        objectName: "usageSection"
        width: root.width
        title: "이번 달 사용량"
        desc: page.usageDesc

        Item {
            visible: page.meterShown
            width: parent.width
            height: visible ? meterColumn.implicitHeight + 24 : 0

            Column {
                id: meterColumn
                y: 12
                width: parent.width
                spacing: 8

                Item {
                    width: parent.width
                    height: Math.max(percent.implicitHeight, reset.implicitHeight)

                    Text {
                        id: percent
                        textFormat: Text.PlainText
                        objectName: "usagePercent"
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.percentText
                        font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink
                    }
                    Text {
                        id: reset
                        textFormat: Text.PlainText
                        objectName: "usageReset"
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        text: page.resetText
                        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink3
                    }
                }
                Meter {
                    objectName: "usageMeter"
                    width: parent.width
                    value: page.usageLeft
                }
            }
        }
        Item {
            width: parent.width
            height: summary.implicitHeight + (page.meterShown ? 0 : 12) + 6

            Text {
                id: summary
                textFormat: Text.PlainText
                objectName: "usageSummary"
                y: page.meterShown ? 0 : 12
                width: parent.width
                text: page.summary
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
        }
    }

    // 4. The host's AI-problem section (it shows itself only while there is a problem).
    Loader {
        width: root.width
        sourceComponent: root.aiProblem
    }

    // 5. The account (signed in only), with its confirmations.
    SettingsSection {
        objectName: "accountSection"
        visible: page.signedIn
        width: root.width
        title: "계정"

        SettingsRow {
            title: "로그아웃"
            desc: "이 컴퓨터에서 로그아웃해요. 회의 기록, 연결, 검색 데이터는 그대로 남아요."

            PressButton {
                objectName: "signOutButton"
                onClicked: page.askSignOut = true
                contentItem: OutlineButton {
                    label: "로그아웃"
                }
            }
        }
        AbstractButton {
            objectName: "deleteRow"
            width: parent.width
            padding: 0
            background: null
            onClicked: page.askDelete = true
            contentItem: SettingsRow {
                title: "계정 삭제"
                titleColor: Theme.warn
                desc: page.deletionDesc

                Chevron {}
            }
        }
    }

    ConfirmAlert {
        objectName: "signOutAlert"
        host: root
        shown: page.askSignOut
        title: "로그아웃할까요?"
        message: "다시 로그인할 때까지 Velmo AI(받아쓰기, 판단, 답)를 쓸 수 없어요."
        destructiveLabel: "로그아웃"
        onConfirmed: page.confirmSignOut()
        onCancelled: page.dismiss()
    }
    ConfirmAlert {
        objectName: "deleteAlert"
        host: root
        shown: page.askDelete
        title: "계정을 삭제할까요?"
        message: "Velmo 서버의 계정과 사용 기록이 지워지고 되돌릴 수 없어요."
        destructiveLabel: "삭제"
        onConfirmed: page.confirmDelete()
        onCancelled: page.dismiss()
    }
}
