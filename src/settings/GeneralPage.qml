import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The general pane: when Velmo starts, the island, what a remote meeting listens to,
// updates, and the footer with the version and its links.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property GeneralPageModel model: pageModel
    signal showLicenses()

    spacing: 0

    GeneralPageModel {
        id: pageModel
        context: root.context
    }

    PageHeader {
        Layout.fillWidth: true
        title: "일반"
        desc: "Velmo가 언제 켜지고, 화면 위 Velmo를 어디에 둘지 정해요."
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "시작"

        SettingsRow {
            objectName: "loginRow"
            title: "컴퓨터에 로그인할 때 Velmo 켜기"
            desc: pageModel.loginDesc

            Row {
                spacing: 10

                PressButton {
                    objectName: "loginSettingsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pageModel.loginHelp
                    contentItem: OutlineButton {
                        label: "시스템 설정 열기"
                    }
                    onClicked: pageModel.openLoginSettings()
                }
                InkToggle {
                    objectName: "loginToggle"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: pageModel.loginOn
                    onToggled: {
                        pageModel.setLoginOn(checked)
                        // The toggle shows the status read back, not the wish.
                        checked = Qt.binding(() => pageModel.loginOn)
                    }
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "화면 위 Velmo"

        SettingsRow {
            title: "화면 위 Velmo 보이기"
            desc: "회의 중이 아닐 때도 화면 위에 작게 떠 있어요."

            InkToggle {
                objectName: "islandToggle"
                checked: pageModel.islandAlways
                onToggled: {
                    pageModel.setIslandAlways(checked)
                    checked = Qt.binding(() => pageModel.islandAlways)
                }
            }
        }
        SettingsRow {
            objectName: "anchorRow"
            visible: pageModel.anchorShown
            height: visible ? implicitHeight : 0
            title: "화면 위 Velmo 위치"
            desc: "끌어서 옮긴 자리를 기억해요."

            PressButton {
                objectName: "resetIslandButton"
                contentItem: OutlineButton {
                    label: "가운데로 되돌리기"
                }
                onClicked: pageModel.resetIsland()
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "회의"

        SettingsRow {
            title: "원격 회의에서 듣는 소리"
            desc: "두 소리 중 더 크게 들리는 쪽으로 누가 말했는지 나눠요."

            AbstractButton {
                id: listenButton
                objectName: "listenButton"
                padding: 0
                background: null
                contentItem: MenuText {
                    label: pageModel.listenLabel
                }
                onClicked: listenMenu.open()

                KitMenu {
                    id: listenMenu
                    objectName: "listenMenu"
                    y: listenButton.height

                    KitMenuItem {
                        text: "회의 앱 소리 + 내 마이크"
                        onTriggered: pageModel.setListenTo("mix")
                    }
                    KitMenuItem {
                        text: "회의 앱 소리만"
                        onTriggered: pageModel.setListenTo("system")
                    }
                }
            }
        }
        SettingsRow {
            title: "회의가 끝나면 정리 열기"
            desc: "회의가 끝나면 메인 창에서 그 회의를 열어요."

            InkToggle {
                objectName: "openAfterToggle"
                checked: pageModel.openAfterMeeting
                onToggled: {
                    pageModel.setOpenAfterMeeting(checked)
                    checked = Qt.binding(() => pageModel.openAfterMeeting)
                }
            }
        }
    }

    // Without an update feed there is nothing to update from: the section is left out.
    SettingsSection {
        objectName: "updateSection"
        Layout.fillWidth: true
        visible: pageModel.updatesShown
        title: "업데이트"
        desc: pageModel.updateLine

        // Nothing is downloaded or installed here: a newer version is announced, and its
        // "받기" opens the download page.
        SettingsRow {
            objectName: "autoUpdateRow"
            title: "새 버전 자동으로 확인하기"
            desc: "새 버전이 나오면 알려 드려요. 받기를 누르면 내려받는 페이지가 열려요. 회의 중에는 확인하지 않아요."

            InkToggle {
                objectName: "autoUpdateToggle"
                checked: pageModel.autoUpdate
                onToggled: {
                    pageModel.setAutoUpdate(checked)
                    checked = Qt.binding(() => pageModel.autoUpdate)
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        FooterLinks {
            Layout.fillWidth: true

            Text {
                textFormat: Text.PlainText
                objectName: "versionText"
                text: pageModel.version
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
            FooterLink {
                objectName: "checkUpdatesLink"
                visible: pageModel.updatesShown
                label: "업데이트 확인"
                onClicked: pageModel.checkNow()
            }
            FooterLink {
                objectName: "restartGuideLink"
                label: "처음 안내 다시 보기"
                onClicked: pageModel.restartOnboarding()
            }
            FooterLink {
                objectName: "reportLink"
                label: "문제 신고"
                onClicked: pageModel.sendReport()
            }
            FooterLink {
                objectName: "licensesLink"
                label: "오픈소스 라이선스"
                onClicked: root.showLicenses()
            }
        }
        // Selectable: when no file manager showed the archive, its path is here to copy.
        TextEdit {
            objectName: "reportNote"
            Layout.fillWidth: true
            visible: pageModel.reportNote !== ""
            text: pageModel.reportNote
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: pageModel.reportFailed ? Theme.warn : Theme.ink3
            wrapMode: TextEdit.Wrap
        }
    }
}
