import QtQuick
import Velmo.Design
import Velmo.Account

// The sign-in sheet over a dimmed window.
Rectangle {
    id: root
    property string ask: "card"
    color: Theme.paper

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
    }
    SignInSheet {
        anchors.centerIn: parent
        ask: root.ask
    }
}
