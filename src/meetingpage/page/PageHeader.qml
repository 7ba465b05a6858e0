import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The top of the page: the meta row (the stored header, or the live line with its dot or
// recording mark and the warning, or the note that the meeting is not on disk yet), the
// editable title, and room for the people strip.
Column {
    id: root

    property MeetingPageModel page
    // The player capsule the naming popover keeps clear of (null for none).
    property Item avoid: null
    property alias renaming: title.editing
    // What the header reads of its page; plain values once the page is gone, as it is for
    // a moment while a page is taken down.
    readonly property bool live: page ? page.live : false
    // Paused, nothing is recorded: the dot, greyed, stands where "녹음 중" was.
    readonly property bool paused: page ? page.livePaused : false
    readonly property bool recordingMark: page ? page.recordingMark && !paused : false
    readonly property string warning: page ? page.headerWarning : ""
    readonly property string metaText: page ? page.metaText : ""
    readonly property bool aiWrote: page ? page.aiWrote : false
    readonly property string titleText: page ? page.title : ""
    readonly property bool titleGrey: page ? page.titleGrey : false
    readonly property bool hasPeople: page ? page.hasPeople : false

    spacing: 0

    Row {
        id: meta
        objectName: "metaRow"
        spacing: 8
        height: Math.max(implicitHeight, 16)

        Row {
            visible: root.live && root.recordingMark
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
                textFormat: Text.PlainText
                text: "녹음 중"
                font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.warn
            }
            Text {
                textFormat: Text.PlainText
                text: "·"
                font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
            }
        }
        LiveDot {
            objectName: "liveDot"
            visible: root.live && !root.recordingMark
            anchors.verticalCenter: parent.verticalCenter
            warn: root.warning !== ""
            paused: root.paused
        }
        Text {
            textFormat: Text.PlainText
            objectName: "metaText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.metaText
            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, root.live, TextScale.scale)
            color: root.live ? Theme.ink2 : Theme.ink3
        }
        Text {
            textFormat: Text.PlainText
            objectName: "warningText"
            visible: root.warning !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: "· " + root.warning
            maximumLineCount: 1
            font: ScaledFont.font(12.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
            color: Theme.warn
        }
        AITag {
            visible: !root.live && root.aiWrote
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item { width: 1; height: 10 }
    EditableTitle {
        id: title
        objectName: "editableTitle"
        width: root.width
        text: root.titleText
        grey: root.titleGrey
        limit: root.page ? root.page.titleLimit : 250
        editable: !root.live
        onCommit: text => root.page.rename(text)
    }
    Item { width: 1; height: root.hasPeople ? 18 : 30 }
    // The speakers, with 36 below. A row high at least: the chips come once the lines are
    // read (a long meeting's on a worker), into the room already kept for them.
    PeopleStrip {
        objectName: "peopleStrip"
        visible: root.hasPeople
        width: root.width
        height: Math.max(implicitHeight, 28)
        page: root.page
        avoid: root.avoid
    }
    Item { width: 1; height: root.hasPeople ? 36 : 0 }
}
