import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Onboarding

// The guide's listen step: the microphone and the meeting app's sound, each with its
// control, the notes under them, the stuck box when the sound check heard nothing, and the
// notice for attendees once the microphone works. Every state is the model's; the page
// keeps only whether the notice was copied and the repaint tick of the probe's note.
Item {
    id: root

    property OnboardingModel model
    property OnboardingActions actions
    property bool copied: false
    // Repaints the probe's note every second while the probe runs; the note itself is a
    // pure function of the start and this time.
    property date now: new Date()

    readonly property string mic: model ? model.mic : "notDetermined"
    readonly property string call: model ? model.callAudio : "unknown"
    readonly property bool later: model ? model.callAudioLater : false
    readonly property bool probing: model ? model.probing : false
    readonly property string micAction: ListenStepRules.micActionFor(mic, model ? model.micConnected : true,
                                                                     model ? model.heardVoice : false)
    readonly property string callAction: ListenStepRules.callActionFor(call, probing, later)
    readonly property string callButton: ListenStepRules.callButtonFor(call, probing, later)
    readonly property var micNote: ListenStepRules.micNoteFor(mic, model ? model.micConnected : true)
    readonly property var callNote: ListenStepRules.callNoteFor(call, probing, model ? model.probeStarted : new Date(NaN),
                                                                now, later)

    function wake() {
        if (!root.model)
            return
        root.model.refreshPermissions()
        root.model.startMeter()
    }
    Component.onCompleted: wake()
    Component.onDestruction: if (root.model) root.model.stopMeter()
    ActivationWatch {
        onBecameActive: root.wake()
    }
    onProbingChanged: now = new Date()
    Timer {
        interval: 1000
        repeat: true
        running: root.probing
        onTriggered: root.now = new Date()
    }

    Column {
        id: column
        x: 32
        y: 14
        width: root.width - 64

        StepTitle {
            objectName: "listenTitle"
            width: column.width
            mood: ListenStepRules.mood(root.mic, root.call, root.model ? root.model.level : 0)
            title: "회의를 들을 준비를 해요"
            sub: "녹음은 켤 때만 이 컴퓨터에 남아요."
        }
        Item { width: 1; height: 22 }

        // The permission card.
        Rectangle {
            width: column.width
            height: card.implicitHeight
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: Qt.alpha(Theme.ink, 0.1)

            Column {
                id: card
                x: 16
                width: parent.width - 32

                PermissionRow {
                    objectName: "micRow"
                    width: card.width
                    symbol: "mic"
                    who: "내 목소리"
                    source: "마이크"
                    on: root.mic === "authorized" && root.model && root.model.micConnected
                    MicMeter {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "heard" || root.micAction === "speak"
                        level: root.model ? root.model.level : 0
                    }
                    DoneMark {
                        objectName: "heardMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "heard"
                        text: "들려요"
                    }
                    ListenStatus {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "speak"
                        symbol: "checkmark.circle.fill"
                        ok: true
                        text: "말해 보세요"
                    }
                    ListenStatus {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "noMic"
                        symbol: "exclamationmark.circle"
                        ok: false
                        text: "마이크가 없어요"
                    }
                    GhostButton {
                        objectName: "micTurnOn"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "turnOn"
                        text: "켜기"
                        onClicked: root.model.turnOnMic()
                    }
                    InkButton {
                        objectName: "micSettings"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.micAction === "openSettings"
                        text: "시스템 설정에서 켜기"
                        onClicked: root.model.turnOnMic()
                    }
                }
                Rectangle {
                    width: card.width
                    height: 1
                    color: Theme.hairline
                    opacity: 0.5
                }
                PermissionRow {
                    objectName: "callRow"
                    width: card.width
                    symbol: "speaker.wave.2"
                    who: "상대 목소리"
                    tag: "원격 회의"
                    source: "회의 앱 소리 · 화면은 보지 않아요"
                    on: root.call === "granted"
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.callAction === "waiting"
                        height: 30
                        spacing: 6
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 16
                            implicitHeight: 16
                            running: parent.visible
                        }
                        GuideText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "허용을 기다려요"
                            size: 12
                            weight: Font.Medium
                            color: Theme.ink2
                        }
                    }
                    DoneMark {
                        objectName: "soundMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.callAction === "done"
                        text: "소리가 들어와요"
                    }
                    GhostButton {
                        objectName: "callTurnOn"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.callButton !== ""
                        text: root.callButton
                        onClicked: root.model.probeCallAudio()
                    }
                }
            }
        }

        ListenNote {
            objectName: "micNote"
            width: column.width
            text: root.micNote.text
            button: root.micNote.button
            tooltip: "다시 열면 지금 단계로 돌아와요."
            onPressed: root.model.askMicAgain()
        }
        ListenNote {
            objectName: "callNote"
            width: column.width
            text: root.callNote.text
            button: root.callNote.button
            onPressed: root.model.stopWaiting()
        }

        Item { width: 1; height: 12; visible: stuck.visible }
        StuckBox {
            id: stuck
            objectName: "stuckBox"
            width: column.width
            visible: ListenStepRules.stuckFor(root.call)
            diagnostics: root.model ? root.model.diagnostics : ""
            onOpenSettings: root.model.openSettings("Privacy_ScreenCapture")
            onResetPermission: root.model.resetCallAudio()
            onCopyDiagnostics: root.model.copyDiagnostics()
        }

        Item { width: 1; height: 14; visible: notice.visible }
        Rectangle {
            id: notice
            objectName: "notice"
            visible: ListenStepRules.noticeFor(root.mic, root.call, root.later)
            width: column.width
            height: noticeColumn.implicitHeight + 28
            radius: 12
            color: Theme.fill
            Column {
                id: noticeColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 8
                GuideText {
                    text: "회의 전에 참석자에게 알려 주세요"
                    size: 13
                    weight: Font.DemiBold
                }
                GuideText {
                    width: parent.width
                    text: "Velmo가 듣고 있다는 걸 모두가 알아야 해요."
                    size: 12.5
                    color: Theme.ink2
                    wrapMode: Text.Wrap
                }
                PressButton {
                    objectName: "copyNotice"
                    text: root.copied ? "복사했어요" : "알릴 문구 복사"
                    onClicked: {
                        if (root.actions)
                            root.actions.copyNotice()
                        root.copied = true
                    }
                    contentItem: Rectangle {
                        implicitWidth: children[0].implicitWidth + 20
                        implicitHeight: 26
                        radius: height / 2
                        color: Theme.fill
                        Row {
                            anchors.centerIn: parent
                            spacing: 5
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.copied ? "checkmark" : "doc.on.doc"
                                pixelSize: 10.5
                                weight: Font.DemiBold
                                color: Theme.ink
                            }
                            GuideText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.copied ? "복사했어요" : "알릴 문구 복사"
                                size: 12
                                weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }
    }

    // The bottom bar.
    Item {
        x: 32
        width: root.width - 64
        height: next.implicitHeight
        y: root.height - 22 - height

        PressButton {
            objectName: "laterButton"
            visible: ListenStepRules.laterFor(root.call, root.later)
            anchors.verticalCenter: parent.verticalCenter
            text: "대면 회의만 쓸게요"
            contentItem: Text {
                textFormat: Text.PlainText
                text: "대면 회의만 쓸게요"
                font: Theme.button
                color: Theme.ink3
            }
            onClicked: root.model.leaveCallAudioForLater()
        }
        InkButton {
            id: next
            objectName: "continue"
            anchors.right: parent.right
            text: "계속"
            enabled: ListenStepRules.continueFor(root.mic)
            opacity: enabled ? 1 : 0.35
            onClicked: root.model.forward(false)
        }
    }
}
