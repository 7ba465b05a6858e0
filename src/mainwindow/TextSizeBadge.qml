import QtQuick
import Velmo.Design
import Velmo.Account

// The capsule that shows the text size for a moment after it changes. It takes no clicks
// and keeps its own sizes whatever the text size.
Item {
    id: root

    property bool shown: false
    property string text

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    visible: opacity > 0
    opacity: shown ? 1 : 0
    scale: shown || Motion.reducesMotion ? 1 : 0.96
    Behavior on opacity {
        NumberAnimation { duration: root.shown ? 200 : 400; easing.type: Easing.OutCubic }
    }

    SoftShadow {
        anchors.fill: capsule
        radius: height / 2
        blur: 12
        offsetY: 4
    }
    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.86)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "textformat.size"
            pixelSize: 12
            weight: Font.DemiBold
            color: Theme.onStrong
        }
        Text {
            textFormat: Text.PlainText
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, true, 1)
            color: Theme.onStrong
        }
    }
}
