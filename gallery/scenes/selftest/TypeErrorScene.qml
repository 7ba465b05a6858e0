import QtQuick

// A scene whose binding throws a TypeError.
Rectangle {
    property QtObject missing: null
    color: "#3A6EA5"
    width: missing.width
}
