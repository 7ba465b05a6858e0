import QtQuick
import Velmo.Design
import Velmo.Island

// One answer card on its glass surface, reading the live-meeting model's current block.
Item {
    id: root

    property var meeting
    // A card id whose chip the pointer rests on ("" for none).
    property string hover: ""
    // The Slack copy button has been pressed.
    property bool pressCopy: false
    // As on a display without a compositor: no shadows, over a white window.
    property bool flat: false

    Rectangle {
        anchors.fill: parent
        color: root.flat ? "white" : "#e4e6ea"
    }

    Item {
        x: 30
        y: 24
        width: card.width
        height: card.implicitHeight

        GlassSurface {
            anchors.fill: parent
            shape: "card"
            flat: root.flat
        }
        AnswerCard {
            id: card
            height: implicitHeight
            block: root.meeting.current
            mode: root.meeting.mode
            large: root.meeting.presenting
            flat: root.flat
            Component.onCompleted: {
                if (root.hover !== "")
                    card.chips.hovered = root.hover
                if (root.pressCopy)
                    card.copyForSlack()
            }
        }
    }
}
