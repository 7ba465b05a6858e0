pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Onboarding

// The guide's practice steps: an example question asked on the island (ask) or a spoken
// line played as if in a meeting (meeting). What shows is decided by the step's state;
// the page only keeps the question pressed last.
Item {
    id: root

    property OnboardingModel model
    property string step: "ask"
    property string picked: ""

    // {spinner, symbol, tone, text}
    readonly property var status: practice.status
    readonly property string area: practice.area

    PracticeStepState {
        id: practice
        model: root.model
        step: root.step
    }

    Component.onCompleted: {
        if (root.model) {
            root.model.beginPractice()
            root.model.prepareMeeting()
        }
    }
    onStepChanged: if (root.model) root.model.beginPractice()
    // The practice meeting is made again whenever its line or the missing key changes.
    readonly property string meetingKey: practice.meetingKey
    onMeetingKeyChanged: if (root.model) root.model.prepareMeeting()
    ActivationWatch {
        onBecameActive: if (root.model) root.model.recheckAIKey()
    }

    // The step above its foot row scrolls as a whole when the window is short (aside,
    // below the island's card on a low screen); the foot row stays in sight.
    Flickable {
        id: stepScroll
        objectName: "practiceScroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: foot.top
        anchors.bottomMargin: 8
        contentWidth: width
        contentHeight: column.y + column.height + 8
        clip: true
        interactive: contentHeight > height + 1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "practiceScrollBar"
            policy: stepScroll.contentHeight > stepScroll.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            x: 32
            y: 14
            width: stepScroll.width - 64

            StepTitle {
                objectName: "practiceTitle"
                width: column.width
                mood: practice.mood
                title: PracticeStepRules.titleFor(root.step)
                sub: practice.subtitle
            }
            Item { width: 1; height: practice.noteShown || practice.sourceNote !== "" ? 10 : 22 }
            GuideText {
                objectName: "sampleNote"
                visible: practice.noteShown
                text: practice.sampleNote
                size: 12.5
                color: Theme.ink3
            }
            // With a source connected: where the examples come from, and what goes to the AI
            // service as the step opens.
            GuideText {
                objectName: "sourceNote"
                visible: practice.sourceNote !== ""
                width: column.width
                text: practice.sourceNote
                size: 12.5
                color: Theme.ink3
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16; visible: practice.noteShown || practice.sourceNote !== "" }

            // The main area.
            Row {
                visible: root.area === "choosing"
                topPadding: 8
                bottomPadding: 8
                spacing: 8
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 16
                    implicitHeight: 16
                    running: parent.visible
                }
                GuideText {
                    objectName: "waitingText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: practice.waitingText
                    size: 12.5
                    color: Theme.ink3
                }
            }
            Column {
                visible: root.area === "questions"
                width: column.width
                spacing: 8
                Repeater {
                    model: root.area === "questions" && root.model ? root.model.examples : []
                    ExampleRow {
                        required property string modelData
                        objectName: "question"
                        width: column.width
                        text: modelData
                        mark: PracticeStepRules.rowMarkFor(root.picked === modelData, practice.shown)
                        enabled: practice.shown !== "finding"
                        onClicked: {
                            root.picked = modelData
                            root.model.askOnIsland(modelData)
                        }
                    }
                }
            }
            SpokenLineCard {
                objectName: "meetingCard"
                visible: root.area === "meeting"
                width: column.width
                line: root.model ? root.model.spokenLine : ""
                playLabel: practice.playLabel
                playEnabled: practice.playEnabled
                onPlay: root.model.play()
            }
            SignInPrompt {
                objectName: "signInPrompt"
                visible: root.area === "signIn"
                width: column.width
                awaiting: practice.awaitingApproval
                onRecheck: practice.recheckAccount()
            }

            Item { width: 1; height: 18; visible: statusLine.visible }
            Row {
                id: statusLine
                objectName: "statusLine"
                visible: !practice.aiKeyMissing && root.status.text !== ""
                width: column.width
                spacing: 8
                Spinner {
                    visible: root.status.spinner
                    implicitWidth: 12
                    implicitHeight: 12
                    running: visible
                }
                SymbolImage {
                    visible: root.status.symbol !== ""
                    name: root.status.symbol
                    pixelSize: 12
                    weight: root.status.tone === "ink3" ? Font.DemiBold : Font.Normal
                    color: root.status.tone === "live" ? Theme.live : Theme.ink3
                }
                GuideText {
                    objectName: "statusText"
                    width: column.width - x
                    text: root.status.text
                    size: 12.5
                    color: Theme.ink2
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // The bottom row.
    Item {
        id: foot
        x: 32
        width: root.width - 64
        height: next.implicitHeight
        y: root.height - 22 - height

        // The chord is offered only when the desktop gave it to us.
        Row {
            objectName: "hint"
            visible: root.step === "meeting" ? KeyText.meetingWorks : KeyText.askWorks
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            GuideText {
                anchors.verticalCenter: parent.verticalCenter
                text: PracticeStepRules.hintFor(root.step)
                size: 12
                color: Theme.ink3
            }
            Keycap {
                objectName: "keycap"
                anchors.verticalCenter: parent.verticalCenter
                text: PracticeStepRules.keycapFor(root.step)
            }
        }
        InkButton {
            id: next
            objectName: "continue"
            anchors.right: parent.right
            text: "계속"
            enabled: practice.canGoOn
            opacity: enabled ? 1 : 0.35
            onClicked: root.model.leavePractice()
        }
    }
    Keys.onReturnPressed: if (next.enabled) next.clicked()
    Keys.onEnterPressed: if (next.enabled) next.clicked()
    focus: true
}
