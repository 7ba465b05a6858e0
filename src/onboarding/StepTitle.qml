import QtQuick
import Velmo.Design
import Velmo.Onboarding

// The title block at the top of the account, sources, listen and practice steps: a small
// pair of eyes in the mood, the title and the subtitle, which wraps and is never cut.
Row {
    id: root

    property string mood: "listening"
    property string title
    property string sub

    width: parent ? parent.width : implicitWidth
    spacing: 12

    LitHead {
        objectName: "titleEyes"
        anchors.verticalCenter: parent.verticalCenter
        mood: root.mood
        tint: "warm"
        headHeight: 30
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 45 - root.spacing
        spacing: 3

        GuideText {
            objectName: "title"
            text: root.title
            size: 22
            weight: Font.Bold
            tracking: -0.4
        }
        GuideText {
            objectName: "subtitle"
            width: parent.width
            text: root.sub
            wrapMode: Text.Wrap
            color: Theme.ink2
        }
    }
}
