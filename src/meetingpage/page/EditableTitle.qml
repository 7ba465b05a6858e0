import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design
import Velmo.MeetingPage

// The meeting's large title. When editable, a click turns it into a field holding the
// title; Return, a click elsewhere in the window or the focus moving away hand a changed
// text to `commit`; Escape cancels. `editing` belongs to the page.
Item {
    id: root

    property string text
    property bool grey
    property bool editable
    property bool editing
    property string draft
    property bool hover
    // The longest title the field takes: a longer paste is cut there.
    property int limit: 250

    signal commit(string text)

    readonly property font titleFont: ScaledFont.font(30, Font.Bold, ScaledFont.Default, false, TextScale.scale)

    implicitHeight: (editing ? field.implicitHeight : shown.implicitHeight)

    function finish(keep: bool) {
        if (keep && root.draft.trim() !== root.text)
            root.commit(root.draft)
        root.editing = false
        root.hover = false
    }

    // Each edit starts from the shown title, with the keyboard in the field.
    function begin() {
        draft = text
        field.text = text
        field.forceActiveFocus()
    }

    // An edit that ended lets go of the keyboard: the hidden field would otherwise keep
    // the focus, take it back when the window is activated again, and take in keys (and a
    // Return that hands them over) that nobody sees being typed.
    onEditingChanged: {
        if (editing)
            begin()
        else
            field.focus = false
    }
    Component.onCompleted: if (editing) begin()

    // The hover ground, reaching 8 beyond the text on each side and 2 above and below.
    Rectangle {
        x: -8
        y: -2
        width: root.width + 16
        height: root.height + 4
        radius: 8
        color: root.editable && root.hover && !root.editing ? Kit.ink(0.04) : "transparent"
    }

    Row {
        id: shown
        objectName: "titleShown"
        visible: !root.editing
        width: root.width
        spacing: 10

        FitText {
            id: label
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            maxWidth: root.width - (pencil.visible ? pencil.width + 10 : 0)
            text: root.text
            font.family: root.titleFont.family
            font.pixelSize: root.titleFont.pixelSize
            font.weight: root.titleFont.weight
            font.letterSpacing: -0.6
            color: Theme.ink
            opacity: root.grey ? 0.35 : 1
        }
        SymbolImage {
            id: pencil
            anchors.verticalCenter: parent.verticalCenter
            visible: root.editable
            name: "pencil"
            pixelSize: 15 * TextScale.scale
            weight: Font.DemiBold
            color: Theme.ink3
            opacity: root.hover ? 1 : 0
            transform: Translate { x: root.hover || Motion.reducesMotion ? 0 : -3 }
            Behavior on opacity { NumberAnimation { duration: root.hover ? 140 : 200; easing.type: Easing.OutQuad } }
        }
    }

    // The pointer over the title, told by the window's own hover delivery: a dialog opening
    // over the page takes it away, and it comes back only where the pointer really is (a
    // mouse area shown again under a dialog would count itself hovered until the pointer
    // next crossed it).
    Item {
        objectName: "titleHover"
        x: -8
        y: -2
        width: root.width + 16
        height: root.height + 4
        HoverHandler {
            id: pointer
            onHoveredChanged: root.hover = hovered && !root.editing
        }
        KitToolTip {
            visible: root.editable && !root.editing && pointer.hovered
            text: root.editable ? "눌러서 제목을 바꿔요" : ""
            delay: 800
        }
    }
    MouseArea {
        id: titleClick
        objectName: "titleClick"
        x: -8
        y: -2
        width: root.width + 16
        height: root.height + 4
        visible: !root.editing
        onClicked: if (root.editable) root.editing = true
    }

    TextField {
        id: field
        objectName: "titleField"
        visible: root.editing
        width: root.width
        // Every side set: the style's own side paddings would move the text off the title's.
        padding: 0
        leftPadding: 0
        rightPadding: 0
        topPadding: 0
        bottomPadding: 0
        background: null
        maximumLength: root.limit
        placeholderText: "회의 제목"
        placeholderTextColor: Theme.ink4
        font.family: root.titleFont.family
        font.pixelSize: root.titleFont.pixelSize
        font.weight: root.titleFont.weight
        font.letterSpacing: -0.6
        color: Theme.ink
        onTextEdited: root.draft = text
        onAccepted: root.finish(true)
        Keys.onEscapePressed: {
            root.editing = false
            root.hover = false
        }
        onActiveFocusChanged: if (!activeFocus && root.editing) root.finish(true)
    }

    ClickOutside {
        item: field
        active: root.editing
        onOutside: if (root.editing) root.finish(true)
    }
}
