import QtQuick
import Velmo.Design
import Velmo.MainWindow

// One collected page in the state its set-up drove the model into.
Rectangle {
    id: root

    property CollectedPage page

    color: Theme.paper

    CollectedPageView {
        anchors.fill: parent
        page: root.page
    }
}
