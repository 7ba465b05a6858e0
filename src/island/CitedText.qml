pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Design
import Velmo.Island

// An answer as it is read: inline Markdown styled, web addresses left out and the
// citation marks "[1]" … "[9]" as small raised numbers. Read-only and selectable; it
// wraps to as many lines as it needs. The document is filled from C++ (CitedDocument):
// the answer is never read as rich text, so nothing in it links or loads. A mark keeps its
// place in the text (selected and copied with it) and its digit is drawn raised over it.
TextEdit {
    id: root

    // The answer as the engine wrote it.
    property string answer
    // The pixel size of the body text; the marks follow it.
    property real size: 16
    property real lineSpacing: 3
    property real tracking: 0
    // What shows, as plain characters.
    readonly property alias shown: filler.shown

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.ink
    selectionColor: Kit.ink(0.15)
    selectedTextColor: Theme.ink
    activeFocusOnPress: false

    CitedDocument {
        id: filler
        document: root.textDocument
        text: root.answer
        size: root.size
        font: root.font
        color: root.color
        tracking: root.tracking
    }
    ExtraLineSpacing {
        document: root.textDocument
        extra: root.lineSpacing
    }
    FontMetrics {
        id: bodyMetrics
        font: root.font
    }
    FontMetrics {
        id: markMetrics
        font: filler.markFont
    }

    Repeater {
        model: filler.marks

        Text {
            id: mark
            textFormat: Text.PlainText
            required property var modelData
            objectName: "citationMark"
            // Where the digit's placeholder lies; read again whenever the layout may move.
            readonly property rect place: {
                root.width
                root.contentHeight
                filler.marks
                // A place the document no longer has (it is being refilled) is left alone.
                return mark.modelData.position < root.length ? root.positionToRectangle(mark.modelData.position)
                                                            : Qt.rect(0, 0, 0, 0)
            }
            // The body's baseline on that line, less the raise.
            readonly property real raisedBaseline: place.y + bodyMetrics.ascent - filler.markRaise

            x: place.x
            y: raisedBaseline - markMetrics.ascent
            text: String(modelData.digit)
            font: filler.markFont
            color: Theme.ink3
        }
    }
}
