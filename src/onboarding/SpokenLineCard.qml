import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The practice meeting's card: someone in the meeting, the line they say, and the button
// that plays it.
Rectangle {
    id: root

    property string line
    property string playLabel
    property bool playEnabled: true
    signal play

    implicitHeight: Math.max(38, said.implicitHeight, button.implicitHeight) + 32
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: Qt.alpha(Theme.ink, 0.1)

    Rectangle {
        id: face
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        radius: 19
        color: Theme.fill
        SymbolImage {
            anchors.centerIn: parent
            name: "person.wave.2"
            pixelSize: 16
            weight: Font.DemiBold
            color: Theme.ink2
        }
    }
    Column {
        id: said
        anchors.left: face.right
        anchors.leftMargin: 14
        anchors.right: button.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        GuideText {
            text: "회의 중 누군가"
            size: 12
            color: Theme.ink3
        }
        GuideText {
            objectName: "spokenLine"
            width: parent.width
            text: "\u201c" + root.line + "\u201d"
            size: 14
            weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }
    InkButton {
        id: button
        objectName: "play"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.playLabel
        enabled: root.playEnabled
        onClicked: root.play()
    }
}
