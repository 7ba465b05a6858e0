pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design

// The menu of a remembered person: rename, forget, and in how many meetings they were
// heard.
Item {
    id: root

    property int meetings: 0
    // The text of the item under the pointer.
    property string hover: ""

    signal rename
    signal forget

    implicitWidth: 180
    implicitHeight: column.implicitHeight + 10

    // A press on the menu's count or margins stays in the menu: it never reaches the row
    // beneath (the menu may open over other people).
    MouseArea {
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.AllButtons
    }

    Column {
        id: column
        x: 5
        y: 5
        width: root.width - 10
        Repeater {
            model: ["이름 바꾸기", "기억에서 지우기"]
            Item {
                id: entry
                required property string modelData
                required property int index
                width: column.width
                height: Math.max(28, label.implicitHeight)
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: root.hover === entry.modelData ? Theme.fill : "transparent"
                }
                Text {
                    id: label
                    textFormat: Text.PlainText
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData
                    font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                    color: entry.index === 1 ? Theme.warn : Theme.ink
                }
                HoverHandler {
                    onHoveredChanged: {
                        if (hovered)
                            root.hover = entry.modelData
                        else if (root.hover === entry.modelData)
                            root.hover = ""
                    }
                }
                MouseArea {
                    objectName: "menuItem:" + entry.modelData
                    anchors.fill: parent
                    onClicked: entry.index === 0 ? root.rename() : root.forget()
                }
            }
        }
        Item {
            width: parent.width
            height: 11
            Rectangle {
                x: 6
                y: 5
                width: parent.width - 12
                height: 1
                color: Theme.hairline
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "menuCount"
            leftPadding: 10
            rightPadding: 10
            topPadding: 3
            bottomPadding: 3
            text: "회의 " + root.meetings + "번에 나왔어요"
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
