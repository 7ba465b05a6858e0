import QtQuick
import Velmo.Design

// A speaker's name in semibold on one line; an unnamed voice (whose name is still its key)
// in the softer ink.
Text {
    textFormat: Text.PlainText
    property string name
    property bool grey: false
    property real size: 13

    text: name
    maximumLineCount: 1
    font: ScaledFont.font(size, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
    color: grey ? Theme.ink2 : Theme.ink
}
