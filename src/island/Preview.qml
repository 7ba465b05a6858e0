import QtQuick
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
            textFormat: Text.PlainText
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
        }
    }

    // The snippet fades out from 60 % of its height to the bottom: a wash of the preview's
    // own white over it (the island draws on white glass; shader masks are not available
    // on every renderer).
    Rectangle {
        x: column.x
        y: column.y + snippet.y + snippet.height * 0.6
        width: snippet.width
        height: snippet.height * 0.4
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(1, 1, 1, 0)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(1, 1, 1, 1)
            }
        }
    }
}
