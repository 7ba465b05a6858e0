import QtQuick
import Velmo.Design

// The faint arrow at the end of a row that opens a detail page.
SymbolImage {
    name: "chevron.right"
    pixelSize: 11 * TextScale.scale
    weight: Font.DemiBold
    color: Theme.ink4
}
