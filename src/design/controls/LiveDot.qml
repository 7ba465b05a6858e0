import QtQuick
import Velmo.Design

// A 7-point dot: green while live, grey while paused, red for a warning.
Rectangle {
    property bool warn: false
    property bool paused: false

    implicitWidth: 7
    implicitHeight: 7
    radius: width / 2
    color: warn ? Theme.warn : paused ? Theme.ink4 : Theme.live
}
