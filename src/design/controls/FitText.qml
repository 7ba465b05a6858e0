import QtQuick

// A text as wide as its lines unbroken, up to `maxWidth`, wrapping past that. Its width
// comes from an unwrapped copy of itself: a wrapping text whose width followed its own
// implicit width would change that width by wrapping, and lay itself out in a loop.
Text {
    id: root

    property real maxWidth: Infinity
    // The width of the text unbroken (its own lines only).
    readonly property real naturalWidth: natural.implicitWidth

    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    width: Math.max(0, Math.min(natural.implicitWidth, maxWidth))

    Text {
        id: natural
        visible: false
        textFormat: Text.PlainText
        text: root.text
        font: root.font
        lineHeight: root.lineHeight
        lineHeightMode: root.lineHeightMode
    }
}
