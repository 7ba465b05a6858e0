import QtQuick
import Velmo.Design

// A small "done": the text and a green check; 1.4 s after it appears the text leaves and
// the check grows. Under reduced motion it settles without animation. Hidden and shown
// again, it starts afresh.
Item {
    id: root

    property string text
    property bool settled: false
    readonly property bool reduce: Motion.reducesMotion
    readonly property themeAnimation spring: Theme.move

    implicitWidth: row.implicitWidth
    implicitHeight: 30
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    // Settles 1.4 s after it comes on screen; hidden, it starts over.
    Timer {
        interval: 1400
        running: root.visible && !root.settled
        onTriggered: root.settled = true
    }
    onVisibleChanged: if (!visible) settled = false

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Text {
            id: label
            textFormat: Text.PlainText
            objectName: "doneText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, 1)
            color: Theme.ink2
            Accessible.ignored: true
            visible: opacity > 0
            opacity: root.settled ? 0 : 1
            transform: Translate {
                x: root.settled ? 6 : 0
                Behavior on x {
                    enabled: !root.reduce
                    NumberAnimation { duration: root.spring.duration; easing: root.spring.easing }
                }
            }
            Behavior on opacity {
                enabled: !root.reduce
                NumberAnimation { duration: root.spring.duration; easing: root.spring.easing }
            }
            // Leaving the row only once faded keeps the check from jumping.
            width: root.settled && opacity === 0 ? 0 : implicitWidth
        }

        SymbolImage {
            objectName: "doneCheck"
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            color: Theme.live
            pixelSize: root.settled ? 18 : 12
            Accessible.ignored: true
            Behavior on pixelSize {
                enabled: !root.reduce
                NumberAnimation { duration: root.spring.duration; easing: root.spring.easing }
            }
        }
    }
}
