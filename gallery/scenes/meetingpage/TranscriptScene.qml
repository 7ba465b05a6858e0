import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// A saved page scrolled to its transcript; `hoverWord` names a word (or "unheard" for the
// unheard stretch) to show as under the pointer.
Rectangle {
    id: root

    property MeetingPageModel page
    property string hoverWord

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
        running: true
        interval: 1
        onTriggered: {
            view.list.positionViewAtIndex(root.page.rows.indexOf("transcriptHeading"), ListView.Beginning)
            if (root.hoverWord === "unheard") {
                const row = root.find(view, "unheard 190000")
                if (row)
                    row.hover = true
            } else if (root.hoverWord !== "") {
                const word = root.find(view, "word:" + root.hoverWord)
                if (word)
                    word.parent.hover = root.hoverWord
            }
        }
    }
}
