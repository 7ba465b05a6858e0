pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Onboarding
import Velmo.Account
import Velmo.MainWindow

// The page while there is no meeting at all: a welcome with the two ways to begin, the
// three hot keys, the unfinished setup tasks and, at the bottom, the reminder to tell the
// others they are being listened to, with a button that copies a notice. Where the page
// is narrow its lines wrap (Korean between words only); where it is short, the block and
// the reminder stack one under the other and the page scrolls.
Item {
    id: root

    property MainViewModel main
    // The notice was copied while this page was on screen.
    property bool copied: false

    readonly property real blockHeight: block.implicitHeight
    // The width the page's lines may take: 20 clear of either edge.
    readonly property real room: Math.max(0, width - 40)
    // As tall as the page area, or as the block and the reminder with their margins
    // where that is taller: then the page scrolls.
    readonly property real pageHeight: Math.max(height, 20 + blockHeight + 20 + consent.height + 50)
    // The free height above and below the middle block, shared by the two spacers.
    readonly property real spare: Math.max(0, pageHeight - 20 - consent.height - 30 - blockHeight)

    Flickable {
        id: scroll
        objectName: "emptyScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: root.pageHeight
        clip: true
        interactive: contentHeight > height + 1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "emptyScrollBar"
            policy: scroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: block
            objectName: "emptyBlock"
            width: parent.width
            y: root.spare / 2
            spacing: 14

            Item {
                width: parent.width
                height: 50 + 10
                SoftShadow {
                    x: mark.x
                    y: mark.y
                    width: mark.width
                    height: mark.height
                    radius: 12
                    blur: 24
                    offsetY: 6
                    color: Qt.rgba(0, 0, 0, 0.07)
                }
                BrandMark {
                    id: mark
                    anchors.horizontalCenter: parent.horizontalCenter
                    markHeight: 50
                }
            }
            FitText {
                objectName: "headline"
                maxWidth: root.room
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "회의를 시작하면 여기에 정리돼요"
                font: ScaledFont.font(24, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                Component.onCompleted: font.letterSpacing = -0.4
                color: Theme.ink
            }
            FitText {
                objectName: "explanation"
                maxWidth: root.room
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "회의가 끝나면 요약, 결정 사항과 할 일, Velmo의 답을\n회의마다 모아 둬요."
                font: ScaledFont.font(14, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                lineHeightMode: Text.FixedHeight
                lineHeight: fontMetrics.height + 3
                color: Theme.ink2
                FontMetrics {
                    id: fontMetrics
                    font: ScaledFont.font(14, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                }
            }
            Item {
                width: parent.width
                height: buttons.implicitHeight + 10
                // Side by side, or one under the other where the page is narrower.
                Wrap {
                    id: buttons
                    objectName: "emptyButtons"
                    y: 10
                    x: 20
                    width: root.room
                    centred: true
                    spacing: 8
                    PressButton {
                        id: startButton
                        objectName: "emptyStart"
                        // Dimmed but still hovered while no meeting may start, so its hint
                        // can say why, as the bars' start buttons do.
                        opacity: root.main.startBlocker !== "" ? 0.25 : 1
                        hoverEnabled: true
                        onClicked: root.main.start()
                        KitToolTip {
                            objectName: "emptyStartTip"
                            visible: startButton.hovered && root.main.startBlocker !== ""
                            delay: 600
                            text: root.main.startBlocker
                        }
                        contentItem: StrongButton {
                            label: "회의 시작"
                            icon: "plus"
                        }
                    }
                    PressButton {
                        objectName: "emptyAsk"
                        onClicked: root.main.ask()
                        contentItem: OutlineButton {
                            label: "직접 물어보기"
                            tint: Theme.ink
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: keys.implicitHeight + 6
                // In one row, or wrapped where the page is narrower.
                Wrap {
                    id: keys
                    objectName: "emptyKeys"
                    y: 6
                    x: 20
                    width: root.room
                    centred: true
                    spacing: 14
                    Repeater {
                        model: [["회의 시작·끝내기", KeyText.meeting], ["직접 묻기", KeyText.ask], ["메인 창 열기", KeyText.openMain]]
                        Row {
                            id: key
                            required property var modelData
                            spacing: 6
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: key.modelData[0]
                                font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                                color: Theme.ink3
                            }
                            Keycap {
                                objectName: "keycap"
                                anchors.verticalCenter: parent.verticalCenter
                                text: key.modelData[1]
                            }
                        }
                    }
                }
            }
            Item {
                objectName: "taskCard"
                visible: root.main.emptyTasks.length > 0
                width: parent.width
                height: visible ? card.height + 22 : 0
                Rectangle {
                    id: card
                    y: 22
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(400, root.room)
                    height: taskColumn.implicitHeight + 32
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.10)
                    Column {
                        id: taskColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        Text {
                            textFormat: Text.PlainText
                            text: "시작하기 전에 남은 일"
                            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink3
                        }
                        LeftoverList {
                            width: taskColumn.width
                            items: root.main.emptyTasks
                            onFix: index => root.main.fix(items[index].id)
                            onDismiss: index => root.main.dismiss(items[index].id)
                        }
                    }
                }
            }
        }

        // The reminder and its button side by side, or the button under the reminder (which
        // wraps) where the page is narrower than the two.
        Grid {
            id: consent
            objectName: "consent"
            readonly property bool oneLine: notice.naturalWidth + columnSpacing + copyButton.implicitWidth <= root.room
            x: (parent.width - width) / 2
            y: root.pageHeight - (30 + 20) - height
            columns: oneLine ? 2 : 1
            columnSpacing: 4
            rowSpacing: 4
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter
            FitText {
                id: notice
                objectName: "consentText"
                maxWidth: root.room
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "회의 전에는 참석자에게 Velmo가 듣고 있다고 알려 주세요."
                font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
            AbstractButton {
                id: copyButton
                objectName: "copyNotice"
                padding: 0
                background: null
                onClicked: {
                    root.main.copyNotice()
                    root.copied = true
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "copyNoticeLabel"
                    text: root.copied ? "복사했어요" : "알릴 문구 복사"
                    font: ScaledFont.font(12, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    Component.onCompleted: font.underline = true
                    color: Theme.ink2
                }
            }
        }
    }
}
