import QtQuick
import Velmo.Design

// A titled page asked to bring its fourth section to the top.
Rectangle {
    id: root
    property string variant
    // The page clears its request once it has scrolled the section to the top.
    readonly property bool sceneReady: page.focusId === ""
    color: Theme.paper

    TitleRowPage {
        id: page
        anchors.fill: parent
        focusId: "s4"

        row: Rectangle {
            width: page.width
            height: 52
            color: Theme.paper
            Text {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: "주간 제품 회의"
                font: ScaledFont.font(17, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }

        Repeater {
            model: 6
            delegate: Item {
                id: section
                required property int index
                width: page.width
                height: 150
                Component.onCompleted: page.register("s" + (index + 1), section)
                DocHeading {
                    x: 24
                    y: 16
                    width: parent.width - 48
                    title: "섹션 " + (section.index + 1)
                }
                Bullet {
                    x: 24
                    y: 56
                    width: parent.width - 48
                    text: "섹션 " + (section.index + 1) + "의 첫 줄이에요."
                }
            }
        }
    }
}
