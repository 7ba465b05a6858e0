import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding

// The guide's first step. It reveals itself in three stages (the eyes wake with the
// title, then the line under it, then the button), all at once under reduced motion.
// Hidden parts keep their place, so nothing moves while it reveals itself.
Item {
    id: root

    signal next()

    property int shown: 0
    readonly property bool reduce: Motion.reducesMotion
    readonly property themeAnimation move: Theme.pick(Theme.move, Motion.reducesMotion)

    focus: true
    Keys.onReturnPressed: if (start.enabled) root.next()
    Keys.onEnterPressed: if (start.enabled) root.next()

    Component.onCompleted: {
        if (root.reduce)
            root.shown = 3
        else
            stage.start()
    }

    Timer {
        id: stage
        interval: root.shown === 0 ? 700 : 420
        onTriggered: {
            root.shown += 1
            if (root.shown < 3)
                stage.start()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 30
        spacing: 0

        Item {
            Layout.fillHeight: true
        }
        GazeHead {
            objectName: "welcomeEyes"
            Layout.alignment: Qt.AlignHCenter
            mood: root.shown > 0 ? "listening" : "asleep"
            headHeight: 78
        }
        Item {
            implicitHeight: 30
        }
        GuideText {
            objectName: "welcomeTitle"
            Layout.alignment: Qt.AlignHCenter
            text: "회의 중에 답하는 회의 어시스턴트"
            size: 26
            weight: Font.Bold
            tracking: -0.5
            opacity: root.shown >= 1 ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduce
                NumberAnimation {
                    duration: root.move.duration
                    easing: root.move.easing
                }
            }
        }
        Item {
            implicitHeight: 10
        }
        GuideText {
            objectName: "welcomeLine"
            Layout.alignment: Qt.AlignHCenter
            text: "회의에서 나온 질문에, 팀 코드와 문서로 답해요."
            size: 15
            color: Theme.ink2
            horizontalAlignment: Text.AlignHCenter
            opacity: root.shown >= 2 ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduce
                NumberAnimation {
                    duration: root.move.duration
                    easing: root.move.easing
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
        InkButton {
            id: start
            objectName: "startButton"
            Layout.alignment: Qt.AlignHCenter
            text: "시작하기"
            enabled: root.shown >= 3
            opacity: root.shown >= 3 ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduce
                NumberAnimation {
                    duration: root.move.duration
                    easing: root.move.easing
                }
            }
            onClicked: root.next()
        }
    }
}
