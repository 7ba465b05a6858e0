pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MainWindow

// A side view's page: the to-dos, decisions or open questions of the finished meetings,
// grouped by meeting. A group's header opens its meeting; a to-do's box ticks it.
Item {
    id: root

    property CollectedPage page

    ListView {
        id: list
        objectName: "collectedList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        topMargin: 48
        bottomMargin: 40
        readonly property real columnWidth: Math.max(0, Math.min(792, width - 2 * 56))
        readonly property real columnX: Math.max(56, (width - columnWidth) / 2)
        model: root.page ? root.page.groups : []

        header: Column {
            x: list.columnX
            width: list.columnWidth
            spacing: 6
            bottomPadding: 18
            Row {
                spacing: 10
                Text {
                    objectName: "collectedTitle"
                    text: root.page ? root.page.title : ""
                    font: ScaledFont.font(22, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink
                }
                PressButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.page !== null && root.page.view === "todos" && root.page.doneCount > 0
                    onClicked: root.page.showDone = !root.page.showDone
                    contentItem: OutlineButton {
                        label: root.page && root.page.showDone ? "남은 일 보기" : "끝낸 일 보기"
                        tint: Theme.ink2
                    }
                }
                PressButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.page !== null && root.page.canCopy
                    onClicked: root.page.copyQuestions()
                    contentItem: OutlineButton {
                        label: root.page && root.page.copied ? "복사했어요" : "목록 복사"
                        icon: root.page && root.page.copied ? "checkmark" : "doc.on.doc"
                        tint: Theme.ink2
                    }
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: root.page ? root.page.description : ""
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
            Text {
                objectName: "collectedEmpty"
                visible: root.page !== null && root.page.groups.length === 0
                topPadding: 24
                text: root.page ? root.page.emptyText : ""
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }

        delegate: Column {
            id: group
            required property var modelData
            x: list.columnX
            width: list.columnWidth
            spacing: 8
            bottomPadding: 22
            AbstractButton {
                padding: 0
                background: null
                onClicked: root.page.openMeeting(group.modelData.id)
                contentItem: Text {
                    text: group.modelData.header
                    font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
            }
            Repeater {
                model: group.modelData.lines
                Row {
                    id: line
                    required property var modelData
                    spacing: 9
                    width: group.width
                    CheckBox {
                        visible: line.modelData.done !== undefined
                        padding: 0
                        checked: line.modelData.done === true
                        onClicked: root.page.tick(group.modelData.id, line.modelData.index, line.modelData.text,
                                                  line.modelData.done === true)
                    }
                    Column {
                        width: parent.width - 30
                        spacing: 2
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: line.modelData.text
                            font: ScaledFont.font(14, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                            color: line.modelData.done === true ? Theme.ink3 : Theme.ink
                        }
                        Text {
                            visible: (line.modelData.meta || "") !== ""
                            text: line.modelData.meta || ""
                            font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink3
                        }
                    }
                }
            }
        }
    }
}
