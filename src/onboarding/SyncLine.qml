import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding

// The strip at the foot of the guide's window: the search-model download when it needs
// the user or runs, else the index sync, else nothing.
Item {
    id: root

    property QtObject keeper
    property QtObject download
    property bool done: false
    readonly property SyncLineModel line: lineModel

    implicitHeight: lineModel.kind === "none" ? 16 : content.implicitHeight + 16

    SyncLineModel {
        id: lineModel
        keeper: root.keeper
        download: root.download
        done: root.done
    }

    Item {
        id: content
        x: 32
        width: root.width - 64
        implicitHeight: lineModel.kind === "prompt" ? prompt.implicitHeight
                      : lineModel.kind === "note" ? note.implicitHeight
                      : lineModel.kind === "bar" ? bar.implicitHeight : 0

        // A prompt: the text with its buttons on a filled plate.
        Rectangle {
            id: prompt
            objectName: "syncPrompt"
            visible: lineModel.kind === "prompt"
            width: parent.width
            implicitHeight: promptRow.implicitHeight + 24
            radius: 10
            color: Theme.fill

            RowLayout {
                id: promptRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                GuideText {
                    objectName: "syncText"
                    Layout.fillWidth: true
                    text: lineModel.text
                    size: 12
                    color: Theme.ink2
                    wrapMode: Text.Wrap
                }
                GhostButton {
                    objectName: "syncSecondary"
                    visible: lineModel.secondary !== ""
                    text: lineModel.secondary
                    onClicked: lineModel.pressSecondary()
                }
                InkButton {
                    objectName: "syncPrimary"
                    text: lineModel.primary
                    onClicked: lineModel.pressPrimary()
                }
            }
        }
        GuideText {
            id: note
            objectName: "syncNote"
            visible: lineModel.kind === "note"
            width: parent.width
            text: lineModel.text
            size: 11.5
            color: Theme.ink3
            wrapMode: Text.Wrap
        }
        // A bar: spinner, text and percentage above a thin track.
        Column {
            id: bar
            objectName: "syncBar"
            visible: lineModel.kind === "bar"
            width: parent.width
            spacing: 6

            RowLayout {
                width: parent.width
                spacing: 6

                Spinner {
                    implicitWidth: 12
                    implicitHeight: 12
                    visible: lineModel.busy
                    running: visible && bar.visible
                }
                GuideText {
                    objectName: "syncBarText"
                    Layout.fillWidth: true
                    text: lineModel.text
                    size: 11.5
                    color: Theme.ink3
                    elide: Text.ElideRight
                }
                GuideText {
                    objectName: "syncPercent"
                    visible: lineModel.hasProgress
                    text: lineModel.percent
                    size: 11.5
                    weight: Font.Medium
                    color: Theme.ink3
                }
            }
            Rectangle {
                objectName: "syncTrack"
                visible: lineModel.hasProgress
                width: parent.width
                height: 3
                radius: 1.5
                color: Theme.fill

                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, lineModel.progress))
                    height: parent.height
                    radius: 1.5
                    color: Kit.ink(0.55)
                }
            }
        }
    }
}
