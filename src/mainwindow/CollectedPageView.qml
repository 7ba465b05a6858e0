pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage
import Velmo.MainWindow

// The page of one side view, drawn from its CollectedPage model: the to-dos with their two
// tabs, the decisions or the questions to write down, grouped by meeting under a link to
// that meeting. The questions page copies its questions as a list.
TitleRowPage {
    id: root

    required property CollectedPage page

    row: Item {
        width: root.width
        height: 52
    }

    Item {
        width: root.flickable.width
        height: column.implicitHeight + 14 + 60

        Column {
            id: column
            y: 14
            width: Math.min(792, Math.max(0, root.flickable.width - 112))
            x: Math.max(56, (root.flickable.width - width) / 2)
            spacing: 0

            // Title and, on the questions page, the copy button.
            Item {
                width: parent.width
                height: 8 + Math.max(title.implicitHeight, copyButton.visible ? copyButton.height : 0)
                Text {
                    id: title
                    textFormat: Text.PlainText
                    y: 8
                    text: root.page ? root.page.title : ""
                    readonly property font base: ScaledFont.font(30, Font.Bold, ScaledFont.Default, false, TextScale.scale)
                    font: Qt.font({ family: base.family, pixelSize: base.pixelSize, weight: base.weight, letterSpacing: -0.6 })
                    color: Theme.ink
                }
                PressButton {
                    id: copyButton
                    objectName: "copyQuestions"
                    visible: root.page !== null && root.page.canCopy
                    anchors { right: parent.right; verticalCenter: title.verticalCenter }
                    contentItem: OutlineButton {
                        label: root.page && root.page.copied ? "복사했어요" : "목록 복사"
                        icon: root.page && root.page.copied ? "checkmark" : "doc.on.doc"
                        tint: Theme.ink
                    }
                    onClicked: root.page.copyQuestions()
                }
            }
            Text {
                textFormat: Text.PlainText
                topPadding: 10
                width: parent.width
                text: root.page ? root.page.description : ""
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: descMetrics.height + 3
                font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                FontMetrics {
                    id: descMetrics
                    font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                }
            }

            // The to-do page's tabs.
            Row {
                visible: root.page !== null && root.page.view === "todos"
                topPadding: 20
                spacing: 4
                Repeater {
                    model: [
                        { title: "남은 일", done: false },
                        { title: "끝낸 일", done: true }
                    ]
                    delegate: PressButton {
                        id: tab
                        required property var modelData
                        readonly property bool on: root.page !== null && root.page.showDone === modelData.done
                        objectName: modelData.done ? "tabDone" : "tabOpen"
                        contentItem: Rectangle {
                            implicitWidth: children[0].implicitWidth + 20
                            implicitHeight: 26
                            radius: 7
                            color: tab.on ? Kit.ink(0.065) : "transparent"
                            Row {
                                anchors.centerIn: parent
                                spacing: 5
                                Text {
                                    textFormat: Text.PlainText
                                    text: tab.modelData.title
                                    font: ScaledFont.font(12.5, tab.on ? Font.DemiBold : Font.Medium, ScaledFont.Default, false,
                                                          TextScale.scale)
                                    color: tab.on ? Theme.ink : Theme.ink2
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "tabCount"
                                    text: root.page ? (tab.modelData.done ? root.page.doneCount : root.page.openCount) : 0
                                    font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, true, TextScale.scale)
                                    color: Theme.ink3
                                }
                            }
                        }
                        onClicked: root.page.showDone = tab.modelData.done
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "collectedEmpty"
                visible: text !== ""
                topPadding: 36
                width: parent.width
                wrapMode: Text.Wrap
                text: root.page ? root.page.emptyText : ""
                font: ScaledFont.font(14, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }

            Repeater {
                model: root.page ? root.page.groups : []
                delegate: Column {
                    id: group
                    required property var modelData
                    width: column.width
                    spacing: 0

                    MeetingLink {
                        objectName: "collectedFrom"
                        topPadding: 30
                        bottomPadding: 10
                        width: parent.width
                        label: group.modelData.header
                        onClicked: root.page.openMeeting(group.modelData.id)
                    }
                    Column {
                        visible: root.page !== null && root.page.view === "todos"
                        width: parent.width
                        spacing: 11
                        Repeater {
                            model: root.page !== null && root.page.view === "todos" ? group.modelData.lines : []
                            delegate: TodoLine {
                                required property var modelData
                                width: group.width
                                text: modelData.text
                                done: modelData.done
                                meta: modelData.meta
                                onToggled: root.page.tick(group.modelData.id, modelData.index, modelData.text, modelData.done)
                            }
                        }
                    }
                    Column {
                        visible: root.page !== null && root.page.view === "decisions"
                        width: parent.width
                        spacing: 9
                        Repeater {
                            model: root.page !== null && root.page.view === "decisions" ? group.modelData.lines : []
                            delegate: Bullet {
                                required property var modelData
                                width: group.width
                                text: modelData.text
                            }
                        }
                    }
                    Repeater {
                        model: root.page !== null && root.page.view === "questions" ? group.modelData.lines : []
                        delegate: Column {
                            id: question
                            required property var modelData
                            width: group.width
                            Rectangle {
                                visible: question.modelData.index > 0
                                width: parent.width
                                height: 1
                                color: Theme.hairline
                            }
                            Item {
                                width: parent.width
                                height: Math.max(questionText.implicitHeight, asker.implicitHeight) + 24
                                TextEdit {
                                    id: questionText
                                    textFormat: TextEdit.PlainText
                                    objectName: "collectedQuestion"
                                    y: 12
                                    width: parent.width - asker.implicitWidth - 16
                                    text: question.modelData.text
                                    wrapMode: TextEdit.Wrap
                                    readOnly: true
                                    selectByMouse: true
                                    font: ScaledFont.font(15, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                                    color: Theme.ink
                                }
                                QuestionAsker {
                                    id: asker
                                    // On the question's first baseline.
                                    anchors.right: parent.right
                                    y: questionText.y + questionText.baselineOffset - asker.children[1].baselineOffset
                                    asker: question.modelData.asker
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
