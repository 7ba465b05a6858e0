import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// A transcript text without playback: one selectable paragraph, wrapping, never cut. A long
// turn's text is several of these, one a row; with a `selection` the page's selection
// runs across them (a drag goes on into the next row, a copy takes the turn's text), and
// this row shows its slice of it.
TextEdit {
    id: root

    // The page's selection, and this row's values and place among the page's rows.
    property TurnSelection selection: null
    property var values: ({})
    property int row: -1

    readOnly: true
    // The selection is the page's: this row only shows its part of it.
    selectByMouse: selection === null
    activeFocusOnPress: selection === null
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font: TranscriptText.font(TextScale.scale)
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.88)

    function attach() {
        if (selection !== null)
            selection.attach(root, values, row)
    }
    onValuesChanged: attach()
    onRowChanged: attach()
    onSelectionChanged: attach()
    Component.onCompleted: attach()
    Component.onDestruction: if (selection !== null) selection.detach(root)

    Keys.onPressed: event => {
        if (root.selection === null)
            return
        if (event.matches(StandardKey.Copy)) {
            root.selection.copy()
            event.accepted = true
        } else if (event.matches(StandardKey.SelectAll)) {
            root.selection.selectAll(root)
            event.accepted = true
        }
    }

    MouseArea {
        enabled: root.selection !== null
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        // A drag selects; the page does not scroll with it.
        preventStealing: true
        onPressed: mouse => {
            const at = mapToItem(null, mouse.x, mouse.y)
            root.forceActiveFocus(Qt.MouseFocusReason)
            if (mouse.modifiers & Qt.ShiftModifier)
                root.selection.drag(at)
            else
                root.selection.press(root, at)
        }
        onPositionChanged: mouse => root.selection.drag(mapToItem(null, mouse.x, mouse.y))
        onDoubleClicked: mouse => root.selection.selectWord(root, mapToItem(null, mouse.x, mouse.y))
    }

    ExtraLineSpacing {
        document: root.textDocument
        extra: 3.5
    }
}
