import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The top of the page: the meta row (the stored header, or the live line with its dot or
// recording mark and the warning), the editable title, and room for the people strip.
Column {
    id: root

    property MeetingPageModel page
    property alias renaming: title.editing

    spacing: 0

    Row {
        id: meta
        objectName: "metaRow"
        spacing: 8
        height: Math.max(implicitHeight, 16)

        Row {
            visible: root.page.live && root.page.recordingMark
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            rightPadding: -3
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: Theme.warn
            }
            Text {
                text: "녹음 중"
                font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.warn
            }
            Text {
                text: "·"
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        LiveDot {
            visible: root.page.live && !root.page.recordingMark
            anchors.verticalCenter: parent.verticalCenter
            warn: root.page.warning !== ""
        }
        Text {
            objectName: "metaText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.page.metaText
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, root.page.live, TextScale.scale)
            color: root.page.live ? Theme.ink2 : Theme.ink3
        }
        Text {
            objectName: "warningText"
            visible: root.page.live && root.page.warning !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: "· " + root.page.warning
            maximumLineCount: 1
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.warn
        }
        AITag {
            visible: !root.page.live && root.page.aiWrote
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item { width: 1; height: 10 }
    EditableTitle {
        id: title
        objectName: "editableTitle"
        width: root.width
        text: root.page.title
        grey: root.page.titleGrey
        editable: !root.page.live
        onCommit: text => root.page.rename(text)
    }
    Item { width: 1; height: root.page.hasPeople ? 18 : 30 }
    // The speakers, with 36 below.
    PeopleStrip {
        objectName: "peopleStrip"
        visible: root.page.hasPeople
        width: root.width
        page: root.page
    }
    Item { width: 1; height: root.page.hasPeople ? 36 : 0 }
}
