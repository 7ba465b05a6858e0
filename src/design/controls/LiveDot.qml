import QtQuick
import Velmo.Design

// A 7-point dot: green while live, red for a warning.
Rectangle {
    property bool warn: false

    implicitWidth: 7
    implicitHeight: 7
    radius: width / 2
    color: warn ? Theme.warn : Theme.live
}
