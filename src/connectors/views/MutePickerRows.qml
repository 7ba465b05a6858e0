import QtQuick
import Velmo.Connectors
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmo.Design

// The rows of a picker sheet: one plain button per item, 36 high, with its check box, name
// and count; a click switches the item. As tall as its rows, at most 280, scrolling beyond.
Item {
    id: root

    property MutePickerModel model

    implicitWidth: 356
    implicitHeight: list.implicitHeight

    Flickable {
        id: list
        anchors.fill: parent
        implicitHeight: Math.min(contentHeight, 280)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: list.width
            spacing: 2

            Repeater {
                model: root.model ? root.model.rows : []

                // The linter of this Qt release does not see the file's ids from inside a
                // delegate with required properties; the engine does.
                // qmllint disable unqualified
                delegate: AbstractButton {
                    id: rowButton
                    required property var modelData
                    readonly property bool on: modelData.on

                    objectName: "row:" + rowButton.modelData.id
                    width: column.width
                    height: 36
                    leftPadding: 10
                    rightPadding: 10
                    text: modelData.name
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: modelData.name + ", " + modelData.count
                    Accessible.selectable: true
                    Accessible.selected: on
                    Accessible.checkable: true
                    Accessible.checked: on
                    background: null
                    onClicked: root.model.toggle(rowButton.modelData.id)

                    contentItem: RowLayout {
                        spacing: 10

                        Rectangle {
                            implicitWidth: 16
                            implicitHeight: 16
                            radius: 5
                            color: rowButton.on ? Theme.ink : "transparent"
                            border.width: 1.2
                            border.color: Kit.ink(rowButton.on ? 0 : 0.25)
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "checkmark"
                                pixelSize: 9.5
                                weight: Font.Bold
                                color: "white"
                                opacity: rowButton.on ? 1 : 0
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: rowButton.modelData.name
                            font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                            color: rowButton.on ? Theme.ink : Theme.ink3
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.leftMargin: 8
                            text: rowButton.modelData.count
                            font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                            color: Theme.ink3
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
