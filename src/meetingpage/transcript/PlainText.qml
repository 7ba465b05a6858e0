import QtQuick
import Velmo.Design

// A transcript text without playback: one selectable paragraph, wrapping, never cut.
TextEdit {
    id: root

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font: ScaledFont.font(14.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.88)

    ExtraLineSpacing {
        document: root.textDocument
        extra: 3.5
    }
}
