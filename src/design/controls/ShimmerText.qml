pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Design

// Text still awaited: grey text, at most two lines, with a darker band sweeping across it
// once every `period` seconds, in steps of 0.1 s. The band's place comes from the clock, so
// shimmers with one period move in step. Under reduced motion the text is plain.
Item {
    id: root

    property string text
    property real period: 1.6
    readonly property bool shimmering: !Motion.reducesMotion

    readonly property font textFont: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
    // Slices of the band, each showing the dark copy at its own strength.
    readonly property int slices: 16

    implicitWidth: base.implicitWidth
    implicitHeight: base.implicitHeight

    FontMetrics {
        id: metrics
        font: root.textFont
    }

    Text {
        id: base
        textFormat: Text.PlainText
        width: root.width
        text: root.text
        font: root.textFont
        color: Theme.ink3
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.height + 1.5
    }

    ShimmerPhase {
        id: phase
        period: root.period
        width: root.width
    }

    // The band steps ten times a second, on the step the busy marks and the placeholder bars
    // share: read on every frame it had the window draw one frame after another while text
    // was awaited.
    Pulse {
        objectName: "shimmerStep"
        running: root.shimmering && root.visible && root.Window.visibility !== Window.Hidden
        onTriggered: phase.refresh()
    }

    // The band: a row of thin clips over the text, each holding a dark copy at the
    // strength of a clear–black–clear gradient at its place.
    Item {
        id: band
        objectName: "shimmerBand"
        visible: root.shimmering
        x: phase.offset
        width: phase.band
        height: root.height

        Repeater {
            model: root.slices
            delegate: Item {
                id: slice
                required property int index
                readonly property real middle: (index + 0.5) / root.slices
                x: index * band.width / root.slices
                width: band.width / root.slices
                height: band.height
                clip: true
                opacity: 1 - Math.abs(middle - 0.5) * 2

                Text {
                    textFormat: Text.PlainText
                    x: -(band.x + slice.x)
                    width: root.width
                    text: root.text
                    font: root.textFont
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeightMode: Text.FixedHeight
                    lineHeight: metrics.height + 1.5
                }
            }
        }
    }
}
