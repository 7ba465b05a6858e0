import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// A page whose speakers can be named, with the naming popover opened from a chip
// (`chip`, a speaker key) or a turn (`turn`, a turn key) and driven into a state: the
// query typed, "이 말만" chosen, or a remembered person's (`person`, a name) menu open or
// name being edited.
Rectangle {
    id: root

    property MeetingPageModel page
    property string chip
    property string turn
    property string query
    property bool lineOnly: false
    property string person
    property bool menu: false
    property string draft
    // Whether a turn's popover is opened with the transcript scrolled to the top.
    property bool scrolls: true

    color: Theme.paper

    MeetingPage {
        id: view
        anchors.fill: parent
        page: root.page
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = find(item.children[i], name)
            if (hit)
                return hit
        }
        return null
    }

    Timer {
        id: opening
        running: root.chip !== "" || root.turn !== ""
        interval: 1
        onTriggered: {
            if (root.turn !== "") {
                if (root.scrolls)
                    view.list.positionViewAtIndex(root.page.rows.indexOf("transcriptHeading"), ListView.Beginning)
                view.list.turnOpen = root.turn
            } else {
                root.find(view, "peopleStrip").open = root.chip
            }
            driving.start()
        }
    }
    // Until the popover is there.
    Timer {
        id: driving
        interval: 30
        repeat: true
        onTriggered: {
            const namer = root.find(view.Window.window.contentItem, "namer")
            if (!namer)
                return
            stop()
            if (root.lineOnly)
                namer.model.all = false
            if (root.query !== "")
                namer.field.text = root.query
            if (root.person === "")
                return
            const people = namer.model.people
            for (let i = 0; i < people.length; ++i) {
                if (people[i].name !== root.person)
                    continue
                if (root.menu) {
                    namer.hover = people[i].id
                    namer.menu = people[i].id
                } else {
                    namer.draft = root.draft
                    namer.renaming = people[i].id
                }
            }
        }
    }
}
