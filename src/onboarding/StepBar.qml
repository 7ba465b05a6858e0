import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Onboarding

// The bar above every step but the welcome step: a dot per visible step, the current one
// drawn long, with "뒤로" at the left and "나중에" at the right (not on the done step).
Item {
    id: root

    property OnboardingPages pages

    signal back()
    signal later()

    width: parent ? parent.width : 540
    height: 52

    Row {
        objectName: "dots"
        anchors.centerIn: parent
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: root.pages ? root.pages.barLabel : ""

        Repeater {
            // One flag per dot: whether it is the current step's.
            model: root.pages ? root.pages.dotFlags : []

            Rectangle {
                required property bool modelData
                readonly property bool current: modelData

                objectName: "dot"
                anchors.verticalCenter: parent.verticalCenter
                width: current ? 16 : 6
                height: 6
                radius: 3
                color: Theme.ink
                opacity: current ? 1 : 0.14
            }
        }
    }

    Button {
        objectName: "backButton"
        x: 32
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        padding: 0
        background: null
        text: "뒤로"
        font: Theme.button
        contentItem: Text {
            textFormat: Text.PlainText
            text: "뒤로"
            font: Theme.button
            color: Theme.ink3
        }
        onClicked: root.back()
    }
    Button {
        objectName: "laterButton"
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        visible: root.pages !== null && root.pages.step !== "done"
        flat: true
        padding: 0
        background: null
        text: "나중에"
        font: Theme.button
        contentItem: Text {
            textFormat: Text.PlainText
            text: "나중에"
            font: Theme.button
            color: Theme.ink3
        }
        onClicked: root.later()
    }
}
