pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The speakers of the meeting under the page's title, in the order they first spoke, each
// a chip with its dot, name and share of the talk, then the hint. Where speakers can be
// named, a click on a chip opens the naming popover for the whole speaker.
Item {
    id: root

    property MeetingPageModel page
    // The player capsule the naming popover keeps clear of (null for none).
    property Item avoid: null
    // View state: the chip whose popover is open, and the one under the pointer.
    property string open: ""
    property string hover: ""
    // Where the open chip stood when its popover opened.
    property rect openAt: Qt.rect(0, 0, 0, 0)

    implicitWidth: chips.implicitWidth
    implicitHeight: chips.implicitHeight

    onOpenChanged: {
        // Another chip's popover is made afresh, where that chip stands.
        root.openAt = Qt.rect(0, 0, 0, 0)
        root.openAt = root.chipBox(root.open)
    }
    function chipBox(key: string): rect {
        const attendees = root.page ? root.page.attendees : []
        for (let i = 0; i < repeater.count && i < attendees.length; ++i) {
            const chip = repeater.itemAt(i)
            if (chip && key !== "" && attendees[i].key === key) {
                const at = chip.mapToItem(root, 0, 0)
                return Qt.rect(at.x, at.y, chip.width, chip.height)
            }
        }
        return Qt.rect(0, 0, 0, 0)
    }

    Wrap {
        id: chips
        width: root.width
        spacing: 6

        Repeater {
            id: repeater
            model: root.page ? root.page.attendees : []
            Item {
                id: chip
                required property var modelData
                readonly property string key: modelData.key
                readonly property bool hot: (root.page?.canEdit ?? false) && (root.hover === key || root.open === key)
                objectName: "chip:" + key
                implicitWidth: row.implicitWidth + 4 + 11
                implicitHeight: 28

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.paper
                }
                Rectangle {
                    objectName: "chipFill"
                    anchors.fill: parent
                    radius: height / 2
                    color: chip.hot ? Theme.fill : "transparent"
                    border.width: 1
                    border.color: Kit.ink(0.1)
                }
                Row {
                    id: row
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    SpeakerDot {
                        anchors.verticalCenter: parent.verticalCenter
                        mark: chip.modelData.mark
                        colorIndex: chip.modelData.color
                        size: 20
                    }
                    SpeakerName {
                        objectName: "chipName"
                        anchors.verticalCenter: parent.verticalCenter
                        name: chip.modelData.name
                        grey: chip.modelData.grey
                        size: 12.5
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "chipShare"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "점유율 " + chip.modelData.share + "%"
                        font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, true, TextScale.scale)
                        color: Theme.ink4
                    }
                }
                HoverHandler {
                    onHoveredChanged: {
                        if (hovered)
                            root.hover = chip.key
                        else if (root.hover === chip.key)
                            root.hover = ""
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (root.page.canEdit) root.open = chip.key
                }
            }
        }
        Item {
            // With the chips: alone, before they come, it would stand where the first one goes.
            visible: (root.page?.attendees.length ?? 0) > 0
            implicitWidth: hint.implicitWidth + 6
            implicitHeight: 28
            Text {
                id: hint
                textFormat: Text.PlainText
                objectName: "peopleHint"
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                text: "이름을 누르면 바꿀 수 있어요"
                font: ScaledFont.font(12, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink4
            }
        }
    }

    // The open chip's naming popover, beside the chips rather than in one: the chips are
    // made again whenever what they show changes (a share while the meeting runs, a name,
    // a speaker's colour), and a popover made inside its chip would go with it, a fresh
    // one with an empty field taking its place and dropping what had been typed.
    NamerHost {
        objectName: "chipNamer"
        x: root.openAt.x
        y: root.openAt.y
        width: root.openAt.width
        height: root.openAt.height
        page: root.page
        avoid: root.avoid
        targetKey: root.open
        open: root.open !== "" && root.openAt.width > 0 && (root.page?.canEdit ?? false)
        onClosed: root.open = ""
    }
}
