import QtQuick

// Declared inside a text that may be cut short ("…"): while the pointer is on the text and
// it is cut, the kit's tip reads it whole.
Item {
    id: root

    readonly property Text cut: parent as Text

    anchors.fill: parent

    HoverHandler {
        id: hover
    }
    KitToolTip {
        objectName: "cutTip"
        visible: hover.hovered && (root.cut?.truncated ?? false)
        text: root.cut?.text ?? ""
    }
}
