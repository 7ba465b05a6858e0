import QtQuick
import Velmo.Design
import Velmo.Account

// The account page as the settings place it, with this month's meetings from its host:
// "delete" answers a deletion as the page appears, "confirm-sign-out" and
// "confirm-delete" open a confirmation.
Rectangle {
    id: root
    property string variant
    color: Theme.paper

    AccountPage {
        id: page
        x: 32
        y: 28
        width: root.width - 64
        meetingTime: "1시간 2분"
        answers: 7
        timeZone: "Asia/Seoul"

        Component.onCompleted: {
            if (root.variant === "delete")
                page.model.confirmDelete()
            else if (root.variant === "confirm-sign-out")
                page.model.askSignOut = true
            else if (root.variant === "confirm-delete")
                page.model.askDelete = true
        }
    }
}
