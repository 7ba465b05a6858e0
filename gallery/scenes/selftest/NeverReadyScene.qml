import QtQuick

// A scene whose state never comes.
Rectangle {
    readonly property bool sceneReady: false
    color: "#3A6EA5"
}
