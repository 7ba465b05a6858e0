import QtQuick

// A panel strip with the tray image at its natural size.
Rectangle {
    color: "#2b2b2e"

    Image {
        anchors.centerIn: parent
        source: "image://scene/tray"
        width: sourceSize.width / 2
        height: sourceSize.height / 2
        smooth: true
    }
}
