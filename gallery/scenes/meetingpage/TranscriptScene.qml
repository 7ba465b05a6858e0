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

    function find(item, found) {
        if (found(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = find(item.children[i], found)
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
                const row = root.find(view, item => item.objectName === "unheard 190000")
                if (row)
                    row.hover = true
            } else if (root.hoverWord !== "") {
                // The word flow that shows the word.
                const flow = root.find(view, item => (item.objectName === "turnFlow" || item.objectName === "rowFlow")
                                                     && item.wordRect(root.hoverWord).width > 0)
                if (flow)
                    flow.hover = root.hoverWord
            }
        }
    }
}
