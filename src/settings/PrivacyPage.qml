pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Account
import Velmo.Design
import Velmo.Settings

// The privacy pane: what a meeting keeps, how long, the notice for the attendees, and the
// ways to what is sent and to the two bulk deletions.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property PrivacyPageModel model: pageModel
    signal showDelete()
    signal showForgetPeople()
    signal showSent()

    spacing: 0

    PrivacyPageModel {
        id: pageModel
        context: root.context
    }

    PageHeader {
        Layout.fillWidth: true
        title: "개인정보"
        desc: "회의 기록, 연결한 서비스에서 받은 내용, 검색 데이터는 이 컴퓨터에 저장해요. 받아쓰고 답을 찾을 때 필요한 부분만 AI로 보내요."
    }

    AbstractButton {
        objectName: "sentInfoLink"
        // Drawn up toward the header, with room below it.
        Layout.topMargin: -20
        Layout.bottomMargin: 30
        padding: 0
        background: null
        onClicked: root.showSent()

        contentItem: Row {
            spacing: 3

            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "무엇을 보내는지 보기"
                font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink2
            }
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                pixelSize: 9 * TextScale.scale
                weight: Font.Bold
                color: Theme.ink2
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "회의"

        SettingsRow {
            title: "회의 정리"
            desc: "회의가 끝나면 맞장구를 뺀 대화 전체를 한 번 AI로 보내서 요약, 결정 사항, 할 일을 정리해요."

            InkToggle {
                objectName: "notesToggle"
                checked: pageModel.meetingNotes
                onToggled: {
                    pageModel.setMeetingNotes(checked)
                    checked = Qt.binding(() => pageModel.meetingNotes)
                }
            }
        }
        SettingsRow {
            title: "회의 녹음"
            desc: "켜면 회의 소리를 이 컴퓨터에 저장해서 대화 기록의 말을 눌러 다시 들을 수 있어요. 다음 회의부터 적용돼요."

            InkToggle {
                objectName: "recordToggle"
                checked: pageModel.recordMeetings
                onToggled: {
                    pageModel.setRecordMeetings(checked)
                    checked = Qt.binding(() => pageModel.recordMeetings)
                }
            }
        }
        SettingsRow {
            title: "참석자 기억하기"
            desc: "이름을 붙인 참석자를 다음 회의에서도 알아보고 그 이름으로 보여 줘요. 알아보는 데 필요한 특징만 저장하고, 소리는 저장하지 않아요."

            InkToggle {
                objectName: "peopleToggle"
                checked: pageModel.rememberPeople
                onToggled: {
                    pageModel.setRememberPeople(checked)
                    checked = Qt.binding(() => pageModel.rememberPeople)
                }
            }
        }
        SettingsRow {
            objectName: "retentionRow"
            title: "회의 기록 보관"
            desc: pageModel.retentionDesc

            AbstractButton {
                id: retentionButton
                objectName: "retentionButton"
                padding: 0
                background: null
                contentItem: MenuText {
                    label: pageModel.retentionLabel
                }
                onClicked: retentionMenu.open()

                KitMenu {
                    id: retentionMenu
                    objectName: "retentionMenu"
                    y: retentionButton.height

                    Instantiator {
                        model: pageModel.retentionChoices
                        delegate: KitMenuItem {
                            id: retentionItem
                            required property string modelData
                            text: root.model.labelFor(retentionItem.modelData)
                            onTriggered: root.model.choose(retentionItem.modelData)
                        }
                        onObjectAdded: (index, object) => retentionMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => retentionMenu.removeItem(object)
                    }
                }
            }
        }
        SettingsRow {
            title: "참석자에게 알릴 문구"
            desc: "회의를 듣기 전에 참석자에게 알려 주세요."

            PressButton {
                id: copyNoticeButton
                objectName: "copyNoticeButton"
                hoverEnabled: true
                KitToolTip {
                    visible: copyNoticeButton.hovered
                    text: pageModel.notice
                }
                contentItem: OutlineButton {
                    label: pageModel.copied ? "복사했어요" : "복사"
                }
                onClicked: pageModel.copyNotice()
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "지우기"

        DangerRow {
            objectName: "deleteMeetingsRow"
            title: "회의 기록 지우기"
            desc: pageModel.deleteDesc
            enabled: pageModel.deleteEnabled
            onClicked: root.showDelete()
        }
        DangerRow {
            objectName: "forgetPeopleRow"
            title: "기억한 참석자 모두 지우기"
            desc: pageModel.forgetDesc
            enabled: pageModel.forgetEnabled
            onClicked: root.showForgetPeople()
        }
    }

    ConfirmAlert {
        objectName: "retentionAlert"
        host: root
        shown: pageModel.pending
        title: pageModel.alertTitle
        message: "고른 기간보다 오래된 회의를 지금 지워요. 되돌릴 수 없어요."
        destructiveLabel: "지우기"
        onConfirmed: pageModel.confirmPending()
        onCancelled: pageModel.cancelPending()
    }

    // A row that opens a deletion: its title in the warning colour, the whole row
    // clickable; drawn faint and ignoring clicks while unavailable.
    component DangerRow: AbstractButton {
        id: row

        property string title
        property string desc

        width: parent ? parent.width : implicitWidth
        padding: 0
        background: null
        opacity: enabled ? 1 : 0.4

        contentItem: SettingsRow {
            title: row.title
            desc: row.desc
            titleColor: Theme.warn

            Chevron {}
        }
    }
}
