import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.Onboarding

// One example question of the practice question step: the question over the full width and
// its mark at the right ("arrow", "spinner", "done" or "question").
AbstractButton {
    id: root

    property string mark: "arrow"

    implicitHeight: 48
    background: Rectangle {
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Qt.alpha(Theme.ink, 0.12)
    }
    contentItem: Item {
        GuideText {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48 - parent.children[1].width
            text: root.text
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Item {
            objectName: "mark"
            property string kind: root.mark
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(children[0].visible ? children[0].width : 0, children[1].visible ? children[1].implicitWidth : 0,
                            children[2].visible ? children[2].width : 0, children[3].visible ? children[3].width : 0)
            height: 30
            Spinner {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.mark === "spinner"
                implicitWidth: 16
                implicitHeight: 16
                running: visible
            }
            // Shown anew for every pick, so a new answer settles afresh.
            DoneMark {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.mark === "done"
                text: "답이 떴어요"
            }
            SymbolImage {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.mark === "question"
                name: "questionmark.circle"
                pixelSize: 14
                weight: Font.DemiBold
                color: Theme.ink3
            }
            SymbolImage {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.mark === "arrow"
                name: "arrow.up.right"
                pixelSize: 11
                weight: Font.Bold
                color: Theme.ink3
            }
        }
    }
}
