import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Onboarding

// STAND-IN for the shared task-card list: one plain row per open task with its title,
// detail, fix button and hide button, until the list the main window shares joins the
// module. It takes the same items ({id, symbol, title, detail, fix}) and gives the same
// two actions.
Column {
    id: root

    property var items: []

    signal fix(string id)
    signal hide(string id)

    spacing: 4

    Repeater {
        model: root.items
        onItemAdded: (index, item) => {
            item.fix.connect(root.fix)
            item.hide.connect(root.hide)
        }

        Rectangle {
            id: row
            required property var modelData

            signal fix(string id)
            signal hide(string id)

            objectName: "leftoverRow"
            width: parent ? parent.width : 0
            height: 40
            radius: 10
            color: Theme.fill

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 8
                spacing: 8

                SymbolImage {
                    name: row.modelData.symbol
                    pixelSize: 13
                    color: Theme.ink2
                }
                Column {
                    Layout.fillWidth: true
                    GuideText {
                        objectName: "leftoverTitle"
                        text: row.modelData.title
                        size: 12.5
                        weight: Font.DemiBold
                    }
                    GuideText {
                        width: parent.width
                        text: row.modelData.detail
                        size: 11
                        color: Theme.ink3
                        elide: Text.ElideRight
                    }
                }
                GhostButton {
                    objectName: "leftoverFix"
                    visible: row.modelData.fix !== ""
                    text: row.modelData.fix
                    onClicked: row.fix(row.modelData.id)
                }
                IconButton {
                    objectName: "leftoverHide"
                    symbol: "xmark"
                    Accessible.name: row.modelData.title + " 숨기기"
                    TapHandler {
                        onTapped: row.hide(row.modelData.id)
                    }
                }
            }
        }
    }
}
