import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Island

// The card under the pill for one question block: what became of the question (searching,
// a note, or the written answer with raised citation numbers), the source chips and their
// preview, a note for sample answers and, for spoken questions of an in-person meeting or
// Slack questions, one footer button. The close button sits in the top-right corner.
// Everything shown is read from `block`; the card keeps only `copied`, for its own block.
Item {
    id: root

    // A MeetingBlock value.
    property var block
    // The running meeting's raw mode ("" when none runs).
    property string mode: ""
    property bool large: false
    // On a window no compositor blends: the sources' menus go without shadows.
    property bool flat: false
    // The Slack copy button was used on this block's card.
    property bool copied: false

    signal closeRequested
    signal largeToggled

    readonly property alias chips: sourceChips

    // The Slack footer's action: the answer and its sources go on the clipboard.
    function copyForSlack() {
        IslandActions.copyForSlack(block)
        copied = true
    }

    readonly property var status: AnswerCardRules.statusOf(block)
    readonly property string footer: AnswerCardRules.footerOf(block, mode)
    readonly property bool found: block.phase === "found"
    readonly property real sidePadding: large ? 28 : 20
    readonly property real topPadding: large ? 26 : 18
    readonly property real bottomPadding: footer !== "" ? 14 : topPadding

    // Set once the card is on screen: what appears after that comes in with its transition.
    property bool settled: false
    Timer {
        interval: 0
        running: true
        onTriggered: root.settled = true
    }

    // Whether the answer on show arrived while the card was on screen.
    property bool answerArrives: false
    readonly property bool hasAnswer: status.kind === "answer"
    onHasAnswerChanged: if (hasAnswer) answerArrives = settled

    // A new block is a new card: what was copied belongs to the old one.
    readonly property string blockId: block.id
    onBlockIdChanged: copied = false

    width: large ? 760 : 520
    implicitWidth: width
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    Column {
        id: column
        x: root.sidePadding
        y: root.topPadding
        width: root.width - 2 * root.sidePadding
        spacing: root.large ? 22 : 16

        Thinking {
            objectName: "thinking"
            visible: root.status.kind === "thinking"
            large: root.large
            lines: Math.max(1, root.status.lines)
        }

        Column {
            visible: root.status.kind === "note"
            width: parent.width
            spacing: 8

            Note {
                objectName: "note"
                width: parent.width
                large: root.large
                text: root.status.kind === "note" ? root.status.text : ""
            }
            Row {
                objectName: "hintRow"
                visible: root.status.hint
                spacing: 5

                readonly property font hintFont: ScaledFont.font(root.large ? 15 : 12.5, Font.Normal,
                                                                 ScaledFont.Default, false, 1)

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "서비스는 메인 창"
                    font: parent.hintFont
                    color: Theme.ink3
                }
                Keycap {
                    objectName: "hintKeycap"
                    anchors.verticalCenter: parent.verticalCenter
                    text: KeyText.openMain
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "의 설정 → 연결에서 연결해요."
                    font: parent.hintFont
                    color: Theme.ink3
                }
            }
        }

        Loader {
            id: answerLoader
            objectName: "answerLoader"
            width: parent.width
            active: root.status.kind === "answer"
            visible: active

            // An answer that is there when the card appears is simply shown; one that
            // arrives while the card is on screen comes in.
            sourceComponent: root.answerArrives ? arriving : present

            Component {
                id: arriving
                AnswerText {}
            }
            Component {
                id: present
                AnswerBody {
                    objectName: "answerText"
                }
            }
        }
        Binding {
            target: answerLoader.item
            property: "answer"
            value: root.status.text
            when: answerLoader.item !== null
        }
        Binding {
            target: answerLoader.item
            property: "large"
            value: root.large
            when: answerLoader.item !== null
        }

        SourceChips {
            id: sourceChips
            objectName: "sourceChips"
            visible: root.found && root.block.cards.length > 0
            width: parent.width
            cards: root.block.cards
            large: root.large
            flat: root.flat
            near: AnswerCardRules.nearOf(root.block)
            quiet: AnswerCardRules.quietOf(root.block)
            animateEntrance: root.settled
        }

        Text {
            textFormat: Text.PlainText
            objectName: "sampleNote"
            visible: root.found && root.block.sample
            width: parent.width
            wrapMode: Text.Wrap
            text: "예시 자료에서 찾은 답이에요. 서비스를 연결하면 팀 코드와 문서에서 찾아요."
            font: ScaledFont.font(root.large ? 14 : 12, Font.Normal, ScaledFont.Default, false, 1)
            color: Theme.ink3
        }

        Item {
            visible: root.footer !== ""
            width: parent.width
            height: Math.max(enlarge.visible ? enlarge.height : 0, slack.visible ? slack.height : 0)

            GhostButton {
                id: enlarge
                objectName: "enlargeButton"
                visible: root.footer === "enlarge"
                anchors.right: parent.right
                text: root.large ? "작게 보기" : "크게 보기"
                contentItem: Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.large ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                        pixelSize: 11
                        weight: Font.DemiBold
                        color: Theme.ink2
                        width: 11
                        height: 11
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: enlarge.text
                        font: enlarge.font
                        color: Theme.ink2
                    }
                }
                onClicked: root.largeToggled()
            }
            InkButton {
                id: slack
                objectName: "slackButton"
                visible: root.footer === "slackCopy"
                anchors.right: parent.right
                text: root.copied ? "복사했어요" : "슬랙 답으로 복사"
                contentItem: Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.copied ? "checkmark" : "doc.on.doc"
                        pixelSize: 12
                        weight: Font.DemiBold
                        color: Theme.onStrong
                        width: 12
                        height: 12
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: slack.text
                        font: slack.font
                        color: Theme.onStrong
                    }
                }
                onClicked: root.copyForSlack()
            }
        }
    }

    AbstractButton {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        padding: 12
        implicitWidth: 22 + 24
        implicitHeight: 22 + 24
        focusPolicy: Qt.NoFocus
        background: null
        contentItem: Rectangle {
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: Theme.fill

            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                pixelSize: 9.5
                weight: Font.Bold
                color: Theme.ink3
                width: 9.5
                height: 9.5
            }
        }
        KitToolTip {
            visible: closeButton.hovered
            text: "닫기 (" + KeyText.escape + ")"
        }
        onClicked: root.closeRequested()
    }
}
