import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The steps whose pages come later (listen, ask, meeting) show only their name.
Item {
    required property string step

    GuideText {
        objectName: "placeholder"
        anchors.centerIn: parent
        text: parent.step
        color: Theme.ink3
    }
}
