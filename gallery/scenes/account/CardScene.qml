import QtQuick
import Velmo.Design
import Velmo.Account

// The sign-in card at the foot of a meeting list.
Rectangle {
    color: Theme.paper

    Rectangle {
        anchors.fill: parent
        color: Theme.fill
    }

    SignInCard {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
