import QtQuick
import Qt5Compat.GraphicalEffects
import Velmo.Design
import Velmo.Island

// The previewed source under the chips: where it is (the end of a long path stays
// visible) and its first lines, fading out towards the bottom. It takes no pointer input.
Rectangle {
    id: root

    // A Card value.
    property var card
    property bool large: false

    readonly property bool code: card ? card.kind === "code" : false
    readonly property int lines: SourceChipRules.snippetLines(card ? card.kind : "", large)

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Qt.rgba(1, 1, 1, 0.6)

    FontMetrics {
        id: metrics
        font: snippet.font
    }

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 6

        Text {
            objectName: "previewLocation"
            width: parent.width
            text: root.card ? SourceChipRules.locationOf(root.card) : ""
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Default, false, 1)
            color: Theme.ink3
            elide: Text.ElideLeft
            maximumLineCount: 1
        }
        Text {
            id: snippet
            objectName: "previewSnippet"
            width: parent.width
            // Our own markup from the snippet's runs, every character escaped.
            text: root.card ? SourceChipRules.snippetMarkup(root.card, root.large) : ""
            textFormat: Text.StyledText
            font: root.code ? ScaledFont.font(root.large ? 13.5 : 11.5, Font.Normal, ScaledFont.Monospaced, false, 1)
                            : ScaledFont.font(root.large ? 15 : 13, Font.Normal, ScaledFont.Default, false, 1)
            color: Theme.ink2
            wrapMode: Text.Wrap
            maximumLineCount: root.lines
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: metrics.height + 2

            // Drawn only through the mask below.
            visible: false
        }
        // Opaque down to 60 % of the height, fading out to the bottom.
        OpacityMask {
            width: snippet.width
            height: snippet.height
            source: snippet
            maskSource: fade
        }
    }

    Rectangle {
        id: fade
        visible: false
        width: snippet.width
        height: snippet.height
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "black"
            }
            GradientStop {
                position: 0.6
                color: "black"
            }
            GradientStop {
                position: 1
                color: "transparent"
            }
        }
    }
}
