pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmo.Design
import Velmo.MeetingPage

// The content of the naming popover: the scope bar (a turn's speaker who also speaks
// elsewhere), the name field, the other speakers of the meeting and the remembered people
// to pick from, and the footer that says what a pick will do. Every decision is the
// NamerModel's; this view holds the pointer and editing state only.
Item {
    id: root
    objectName: "namer"

    property MeetingPageModel page
    property string targetKey
    property var targetLines: []
    // View state: the row under the pointer, the person whose menu is open, the person
    // being renamed and the new name.
    property string hover: ""
    property string menu: ""
    property string renaming: ""
    property string draft: ""
    // An inner menu or the forget confirmation is up: the popover must stay.
    readonly property bool holding: menu !== "" || forgetDialog.visible
    readonly property alias model: namer
    readonly property alias field: field

    signal done

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 20

    NamerModel {
        id: namer
        page: root.page
        targetKey: root.targetKey
        targetLines: root.targetLines
        onDone: root.done()
    }

    component Segment: Item {
        id: segment
        property string text
        property bool on: false
        signal tapped
        height: 26
        Rectangle {
            anchors.fill: parent
            visible: segment.on
            radius: 7
            color: Theme.paper
            layer.enabled: false
        }
        Rectangle {
            // The selected segment's soft shadow, one point down.
            visible: segment.on
            z: -1
            y: 1
            width: parent.width
            height: parent.height
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 8)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            text: segment.text
            maximumLineCount: 1
            font: ScaledFont.font(12.5, segment.on ? Font.DemiBold : Font.Medium, ScaledFont.Default, false,
                                  TextScale.scale)
            color: segment.on ? Theme.ink : Theme.ink3
        }
        MouseArea {
            objectName: "segment:" + segment.text
            anchors.fill: parent
            onClicked: segment.tapped()
        }
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20

        Item {
            objectName: "scopeBar"
            visible: namer.showsScope
            width: parent.width
            height: visible ? 40 : 0
            Rectangle {
                width: parent.width
                height: 30
                radius: 9
                color: Kit.ink(0.055)
                Row {
                    x: 2
                    y: 2
                    spacing: 2
                    Segment {
                        width: (column.width - 6) / 2
                        text: namer.allLabel
                        on: namer.all
                        onTapped: namer.all = true
                    }
                    Segment {
                        width: (column.width - 6) / 2
                        text: "이 말만"
                        on: !namer.all
                        onTapped: namer.all = false
                    }
                }
            }
        }

        Rectangle {
            objectName: "nameField"
            width: parent.width
            height: 38
            radius: 9
            color: Theme.paper
            border.width: 1.5
            border.color: Kit.ink(0.3)
            SpeakerDot {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                mark: namer.dotMark
                colorIndex: namer.dotColor
                size: 22
            }
            KitTextField {
                id: field
                objectName: "namerField"
                x: 8 + 22 + 8
                width: parent.width - x - 8
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                focus: true
                background: null
                placeholderText: "이름을 쓰거나 아래에서 골라요"
                placeholderTextColor: Theme.ink4
                color: Theme.ink
                font: ScaledFont.font(13.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                onTextChanged: namer.query = text
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Down)
                        event.accepted = namer.move(1)
                    else if (event.key === Qt.Key_Up)
                        event.accepted = namer.move(-1)
                }
                Keys.onReturnPressed: namer.submit()
                Keys.onEnterPressed: namer.submit()
                Component.onCompleted: forceActiveFocus()
            }
        }

        NamerLabel {
            visible: namer.others.length > 0
            text: "이 회의의 다른 사람"
        }
        Repeater {
            model: namer.others
            NamerRow {
                id: other
                required property var modelData
                objectName: "other:" + modelData.key
                width: column.width
                on: namer.current === modelData.key || root.hover === modelData.key
                note: namer.otherNote
                onEntered: root.hover = modelData.key
                onExited: if (root.hover === modelData.key) root.hover = ""
                onTapped: namer.pickSpeaker(modelData.key)
                SpeakerDot {
                    anchors.verticalCenter: parent.verticalCenter
                    mark: other.modelData.mark
                    colorIndex: other.modelData.color
                    size: 22
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "rowName"
                    anchors.verticalCenter: parent.verticalCenter
                    // A long name ends in "…" inside the row, beside its dot.
                    width: Math.max(0, Math.min(implicitWidth, parent.width - 22 - 9))
                    elide: Text.ElideRight
                    text: other.modelData.name
                    maximumLineCount: 1
                    font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                    color: other.modelData.grey ? Theme.ink2 : Theme.ink
                }
            }
        }

        NamerLabel {
            visible: namer.people.length > 0
            text: "지난 회의 참석자"
        }
        Repeater {
            model: namer.people
            Item {
                id: person
                required property var modelData
                readonly property string pid: modelData.id
                readonly property bool renamingHere: root.renaming === pid
                objectName: "person:" + pid
                width: column.width
                height: 34

                NamerRow {
                    objectName: "personRow"
                    visible: !person.renamingHere
                    anchors.fill: parent
                    on: namer.current === person.pid || root.hover === person.pid || root.menu === person.pid
                    note: person.modelData.note
                    onEntered: root.hover = person.pid
                    onExited: if (root.hover === person.pid) root.hover = ""
                    onTapped: namer.pickPerson(person.pid)
                    SpeakerDot {
                        anchors.verticalCenter: parent.verticalCenter
                        mark: person.modelData.mark
                        colorIndex: person.modelData.color
                        size: 22
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, parent.width - 22 - 9))
                        elide: Text.ElideRight
                        text: person.modelData.name
                        maximumLineCount: 1
                        font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                        color: Theme.ink
                    }
                    more: Item {
                        id: ellipsis
                        objectName: "ellipsis"
                        visible: root.hover === person.pid || root.menu === person.pid
                        width: visible ? 24 : 0
                        height: 24
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: Kit.ink(0.08)
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "ellipsis"
                            pixelSize: 12
                            weight: Font.DemiBold
                            color: Theme.ink2
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.menu = person.pid
                        }
                        Popup {
                            visible: root.menu === person.pid
                            x: ellipsis.width - width
                            // Placed as it opens: the rows do not move while it shows.
                            y: visible ? NamerPlacement.menuOffset(ellipsis.mapToItem(root, 0, 0).y, ellipsis.height, height,
                                                                   footerText.mapToItem(root, 0, 0).y)
                                       : ellipsis.height + 4
                            padding: 0
                            background: Rectangle {
                                radius: 10
                                color: Theme.paper
                                border.width: 1
                                border.color: Kit.ink(0.1)
                            }
                            contentItem: PersonMenu {
                                objectName: "personMenu"
                                meetings: person.modelData.meetings
                                onRename: {
                                    root.menu = ""
                                    root.draft = person.modelData.name
                                    root.renaming = person.pid
                                }
                                onForget: {
                                    root.menu = ""
                                    forgetDialog.person = person.pid
                                    forgetDialog.open()
                                }
                            }
                            onClosed: if (root.menu === person.pid) root.menu = ""
                        }
                    }
                }

                Rectangle {
                    objectName: "renameForm"
                    visible: person.renamingHere
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.width: 1.5
                    border.color: Kit.ink(0.3)
                    SpeakerDot {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        mark: namer.personMark(root.draft !== "" ? root.draft : person.modelData.name)
                        colorIndex: person.modelData.color
                        size: 22
                    }
                    KitTextField {
                        id: draftField
                        objectName: "renameField"
                        x: 8 + 22 + 9
                        width: parent.width - x - 8
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 0
                        background: null
                        text: root.draft
                        placeholderText: person.modelData.name
                        placeholderTextColor: Theme.ink4
                        color: Theme.ink
                        font: ScaledFont.font(13.5, Font.Medium, ScaledFont.Default, false, TextScale.scale)
                        onTextChanged: root.draft = text
                        Keys.onReturnPressed: root.commitRename(person.pid)
                        Keys.onEnterPressed: root.commitRename(person.pid)
                        Keys.onEscapePressed: root.cancelRename()
                        onVisibleChanged: if (visible) forceActiveFocus()
                        // The rows are made again when the people change; the rename being
                        // typed goes on in the new row's field, the draft in it.
                        Component.onCompleted: if (person.renamingHere) forceActiveFocus()
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 21
            Rectangle {
                y: 10
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }
        Row {
            x: 8
            width: parent.width - 16
            spacing: 7
            SymbolImage {
                y: 2
                name: "waveform"
                pixelSize: 11 * TextScale.scale
                weight: Font.Medium
                color: Theme.ink3
            }
            Text {
                id: footerText
                textFormat: Text.PlainText
                objectName: "namerFooter"
                width: parent.width - 7 - 11 * TextScale.scale
                text: namer.footer
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: footerMetrics.height + 2
                font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                color: Theme.ink3
                FontMetrics {
                    id: footerMetrics
                    font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
                }
            }
        }
    }

    function commitRename(pid) {
        namer.renamePerson(pid, draft)
        renaming = ""
        field.forceActiveFocus()
    }
    function cancelRename() {
        renaming = ""
        field.forceActiveFocus()
    }

    ConfirmDialog {
        id: forgetDialog
        objectName: "forgetDialog"
        property string person
        parent: T.Overlay.overlay
        title: "기억에서 지울까요?"
        message: "다음 회의부터 이 사람을 알아보지 못해요."
        confirmText: "지우기"
        onConfirmed: namer.forgetPerson(person)
    }
}
