import QtQuick
import Velmo.MeetingPage
import Velmo.MainWindow

// The main window's content in the state its set-up drove the model into; the copied
// notice is the empty page's own view state, reached as a click would.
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
}
