import QtQuick
import Velmo.Design

// The still head at rest, as the sign-in sheet shows it.
Rectangle {
    color: Theme.paper

    LitHead {
        anchors.centerIn: parent
        headHeight: 96
    }
}
