import QtQuick
import Velmo.Design
import Velmo.Island

// The capsule always on show at the top of the island: the eyes, whose mood follows the
// meeting, and one line of content chosen by priority (the ask field, the closing
// countdown, the question on show, the failed meeting, the running bar, or the start row).
// A tap outside its controls opens the chooser while nothing runs, else the main window.
// It draws no surface of its own: whoever places it puts it on the island's glass.
Item {
    id: root

    required property IslandModel island
    // The pointer rests on the pill (the island passes the model's debounced hover).
    property bool hovered: island.pillHovered
    readonly property string content: island.content
    readonly property real trailing: island.asking || island.isRunning ? 8 : 16

    implicitWidth: 10 + row.implicitWidth + trailing
    implicitHeight: 38

    // Behind the content, so the buttons and the text field take their own clicks.
    MouseArea {
        objectName: "pillTapArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: root.island.tap()
    }

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        CueEyes {
            objectName: "pillEyes"
            anchors.verticalCenter: parent.verticalCenter
            headHeight: 24
            mood: root.island.mood
            level: root.island.level
            remote: root.island.remoteEyes
            tint: root.island.tint
        }

        // Each content variant is built when it comes into view (so its timers start then
        // and the ask field takes the caret), with the model in place from the start.
        Loader {
            objectName: "askContent"
            anchors.verticalCenter: parent.verticalCenter
            active: root.content === "ask"
            visible: active
            Component.onCompleted: setSource("AskField.qml", { island: root.island })
        }
        Loader {
            objectName: "closingContent"
            anchors.verticalCenter: parent.verticalCenter
            active: root.content === "closing"
            visible: active
            Component.onCompleted: setSource("Countdown.qml", { island: root.island })
        }
        Loader {
            objectName: "blockContent"
            anchors.verticalCenter: parent.verticalCenter
            active: root.content === "block"
            visible: active
            Component.onCompleted: setSource("BlockRow.qml", { island: root.island })
        }
        Text {
            textFormat: Text.PlainText
            objectName: "failedText"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.content === "failed"
            text: "듣기를 멈췄어요 · 눌러서 보기"
            font: Theme.chip
            color: Theme.ink2
        }
        Loader {
            objectName: "runningContent"
            anchors.verticalCenter: parent.verticalCenter
            active: root.content === "running"
            visible: active
            Component.onCompleted: setSource("RunningBar.qml", { island: root.island, hovered: root.hovered })
            onLoaded: item.hovered = Qt.binding(() => root.hovered)
        }
        Row {
            objectName: "startRow"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.content === "start"
            spacing: 8
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                objectName: "startText"
                text: root.island.startText
                font: Theme.chip
                color: Theme.ink2
            }
            SymbolImage {
                objectName: "chevron"
                visible: !root.island.startWaits
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                pixelSize: 9
                weight: Font.Bold
                color: Theme.ink4
                rotation: root.island.shownKind === "chooser" ? 180 : 0
            }
        }
    }
}
