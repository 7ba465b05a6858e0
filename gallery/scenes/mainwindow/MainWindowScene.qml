import QtQuick
import Velmo.MeetingPage
import Velmo.MainWindow

// The main window's content in the state its set-up drove the model into; the copied
// notice is the empty page's own view state, reached as a click would, and so is the
// empty page scrolled to its end (the scenes named "…-end").
Item {
    id: root

    property MainViewModel main
    property MainSelection selection
    property string variant

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    MainView {
        id: view
        anchors.fill: parent
        main: root.main
        selection: root.selection
    }

    Timer {
        running: root.variant === "empty-copied"
        interval: 1
        onTriggered: {
            const button = root.find(view, "copyNotice")
            if (button)
                button.clicked()
        }
    }

    Timer {
        running: root.variant.endsWith("-end")
        interval: 1
        onTriggered: {
            const scroll = root.find(view, "emptyScroll")
            if (scroll)
                scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
        }
    }
}
