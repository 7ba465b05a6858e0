import QtQuick
import Velmo.Design

// The gaze head as the first-run guide shows it (listening, 78 high), with the pointer
// 1,000 pixels to the right of its face.
Rectangle {
    id: root
    property QtObject driver
    color: Theme.paper

    GazeHead {
        id: head
        anchors.centerIn: parent
        headHeight: 78
        mood: "listening"
    }

    // The gaze measures from the shown window: settle once the window is up.
    Timer {
        interval: 1
        running: true
        onTriggered: {
            root.driver.pointFrom(head, 1000, 0)
            root.driver.settle(head)
        }
    }
}
