import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// The pill's content while the user types a question: a 400-wide field bound to the
// meeting's query, focused as soon as it appears with the kept text selected (and selected
// again once asked), asking on Return; then a send button while there is any text (spaces
// too), else the escape hint.
Row {
    id: root

    required property IslandModel island
    readonly property alias field: input

    spacing: 8

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 400
        height: input.implicitHeight

        Text {
            textFormat: Text.PlainText
            objectName: "placeholder"
            anchors.verticalCenter: parent.verticalCenter
            text: "무엇이든 물어보세요"
            font: ScaledFont.font(14.5, Font.Medium, ScaledFont.Default, false, 1)
            color: Theme.ink3
            // Also hidden while an input method composes: the text being composed is
            // not in the query yet.
            visible: root.island.query === "" && input.preeditText === ""
        }
        TextField {
            id: input
            objectName: "askInput"
            anchors.fill: parent
            padding: 0
            leftPadding: 0
            rightPadding: 0
            background: null
            font: ScaledFont.font(14.5, Font.Medium, ScaledFont.Default, false, 1)
            color: Theme.ink
            selectByMouse: true
            text: root.island.query
            onTextEdited: root.island.query = text
            onAccepted: root.island.ask()
        }
    }
    AbstractButton {
        objectName: "sendButton"
        visible: root.island.query !== ""
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 24
        implicitHeight: 24
        padding: 0
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: width / 2
            color: Theme.ink
        }
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                name: "arrow.up"
                pixelSize: 11
                weight: Font.Bold
                color: "white"
            }
        }
        onClicked: root.island.ask()
    }
    Keycap {
        objectName: "escHint"
        visible: root.island.query === ""
        anchors.verticalCenter: parent.verticalCenter
        text: KeyText.escape
    }

    // The caret is in the field as soon as the row comes into view. The query kept from
    // the last question shows selected, so that what is typed replaces it rather than
    // being added to its end, while a move of the caret (→, a click) keeps it to go on with.
    // So does a question just asked: typed and sent, or put in the field and asked at once
    // (the guide's example, `--ask`), whose text replaced the one selected as the row came.
    Component.onCompleted: {
        input.forceActiveFocus()
        input.selectAll()
    }
    Connections {
        target: root.island
        function onAsked() {
            input.selectAll()
        }
    }
}
