import QtQuick
import Velmo.Design
import Velmo.Onboarding

// A text of the guide's window: the UI font at a fixed size, never the user's text scale.
Text {
    textFormat: Text.PlainText
    property real size: 13.5
    property int weight: Font.Normal
    property real tracking: 0

    font: {
        const f = ScaledFont.font(size, weight, ScaledFont.Default, false, 1)
        f.letterSpacing = tracking
        return f
    }
    color: Theme.ink
}
