import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// One meeting's page in the state its set-up drove the model into; some states are the
// page's own view state (the title being edited, the deletion asked).
Rectangle {
    id: root

    property string variant
    property MeetingPageModel page

    color: Theme.paper

    MeetingPage {
        id: view
        anchors.fill: parent
        page: root.page
    }

    // The edit and the dialog start once the page is in its window, as after a click.
    Timer {
        running: root.variant === "delete-confirm" || root.variant === "title-editing"
        interval: 1
        onTriggered: {
            if (root.variant === "delete-confirm")
                view.askDelete()
            else
                view.renaming = true
        }
    }
}
