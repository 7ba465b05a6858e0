pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// The notes of a saved meeting: a placeholder while they are written, the summary and the
// ledger once done, the failure with a rewrite button, a line while a meeting a crash cut
// off is being put in order, or nothing when notes are off.
Column {
    id: root

    property MeetingPageModel page
    // {state, summary, showsLedger, groups, failure, canRewrite} from the page.
    property var notes: ({})

    spacing: 0

    // Writing.
    Column {
        objectName: "notesWriting"
        visible: root.notes.state === "waiting"
        width: root.width
        spacing: 0
        DocHeading { width: parent.width; title: "요약" }
        Item { width: 1; height: 4 }
        Column {
            spacing: 12
            width: parent.width
            Skeleton { barWidth: 560; pulseDelay: 0 }
            Skeleton { barWidth: 610; pulseDelay: 0.08 }
            Skeleton { barWidth: 380; pulseDelay: 0.16 }
        }
        Item { width: 1; height: 4 + 14 }
        Row {
            spacing: 7
            // Rings large and dark enough that filling one after another reads as turning.
            Spinner {
                objectName: "notesSpinner"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 22
                implicitHeight: 22
                ring: 2.25
                color: Theme.ink2
                running: root.notes.state === "waiting"
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "요약, 결정 사항, 할 일을 쓰고 있어요. 보통 30초 안에 끝나요."
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        Item { width: 1; height: 44 }
    }

    // A meeting a crash cut off, being repaired: nothing is written until the repair ends,
    // which says whether notes come.
    Column {
        objectName: "notesRepairing"
        visible: root.notes.state === "repairing"
        width: root.width
        spacing: 0
        Row {
            spacing: 7
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 16
                implicitHeight: 16
                running: root.notes.state === "repairing"
            }
            Text {
                objectName: "notesRepairingText"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: root.notes.line || ""
                font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        Item { width: 1; height: 44 }
    }

    // Summary.
    Column {
        objectName: "notesSummary"
        visible: root.notes.state === "done" && (root.notes.summary || []).length > 0
        width: root.width
        DocHeading { width: parent.width; title: "요약" }
        Column {
            width: parent.width
            spacing: 10
            Repeater {
                model: root.notes.summary || []
                Bullet { required property string modelData; width: root.width; text: modelData }
            }
        }
        Item { width: 1; height: 44 }
    }

    // Ledger.
    Column {
        objectName: "notesLedger"
        visible: root.notes.state === "done" && root.notes.showsLedger === true
        width: root.width
        DocHeading {
            width: parent.width
            title: "결정과 할 일"
            CopyListButton {
                objectName: "ledgerCopy"
                confirmed: root.page?.copied === "ledger"
                onClicked: root.page.copyLedger()
            }
        }
        Repeater {
            model: root.notes.groups || []
            Column {
                id: group
                required property var modelData
                width: root.width
                Text {
                    textFormat: Text.PlainText
                    text: group.modelData.heading
                    font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                    color: Theme.ink3
                }
                Item { width: 1; height: 9 }
                Column {
                    width: parent.width
                    spacing: group.modelData.kind === "commitment" ? 11 : 9
                    Repeater {
                        model: group.modelData.entries
                        Item {
                            id: entry
                            required property var modelData
                            readonly property bool todo: group.modelData.kind === "commitment"
                            width: parent ? parent.width : 0
                            implicitHeight: todo ? line.implicitHeight : bullet.implicitHeight
                            TodoLine {
                                id: line
                                visible: entry.todo
                                width: entry.width
                                text: entry.modelData.text
                                done: entry.modelData.done
                                meta: entry.modelData.meta
                                onToggled: root.page.toggleTodo(entry.modelData.index, entry.modelData.text,
                                                                entry.modelData.done)
                            }
                            Bullet {
                                id: bullet
                                visible: !entry.todo
                                width: entry.width
                                text: entry.modelData.text
                            }
                        }
                    }
                }
                Item { width: 1; height: 22 }
            }
        }
        Item { width: 1; height: 22 }
    }

    // Failure.
    Column {
        objectName: "notesFailed"
        visible: root.notes.state === "failed"
        width: root.width
        DocHeading { width: parent.width; title: "요약" }
        Text {
            textFormat: Text.PlainText
            objectName: "failureText"
            width: parent.width
            text: root.notes.failure || ""
            wrapMode: Text.Wrap
            font: ScaledFont.font(14, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
        Item { width: 1; height: 12; visible: root.notes.canRewrite === true }
        PressButton {
            objectName: "rewriteButton"
            visible: root.notes.canRewrite === true
            onClicked: root.page.rewriteNotes()
            contentItem: OutlineButton { label: "다시 쓰기"; icon: "arrow.clockwise"; tint: Theme.ink }
        }
        Item { width: 1; height: 44 }
    }
}
