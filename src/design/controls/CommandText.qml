import QtQuick
import Velmo.Design

// A shell command in selectable monospaced text. Where it does not fit on one line it is
// broken between its words only (never inside "secret-tool" or a quoted name), each
// broken line ending in a continuation, so that the whole copied still runs as one
// command.
TextEdit {
    id: root

    property string command
    // The text size it is drawn at; a window that does not follow the user's (the guide)
    // gives 1.
    property real textScale: TextScale.scale

    // One character of the monospaced font, measured again whenever the font changes (the
    // text size changing while the command shows).
    TextMetrics {
        id: character
        font: root.font
        text: "x"
    }
    // Whole characters of the monospaced font per line.
    readonly property int columns: Math.floor((width - leftPadding - rightPadding) / character.advanceWidth)

    textFormat: TextEdit.PlainText
    text: Kit.command(root.command, root.columns)
    readOnly: true
    selectByMouse: true
    // A word longer than the whole line still shows whole, on lines of its own.
    wrapMode: TextEdit.Wrap
    font: ScaledFont.font(12, Font.Normal, ScaledFont.Monospaced, false, root.textScale)
    color: Theme.ink
}
