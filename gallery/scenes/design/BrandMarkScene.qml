import QtQuick
import Velmo.Design

Rectangle {
    id: root
    property string markStyle: "L1"
    property color background: "white"
    color: background

    BrandMark {
        anchors.centerIn: parent
        markHeight: Math.min(root.height * 0.6, root.width * 0.6 / 1.5)
        style: {
            switch (root.markStyle) {
            case "L1Dark": return BrandMarkPainter.L1Dark
            case "L4": return BrandMarkPainter.L4
            case "Template": return BrandMarkPainter.Template
            default: return BrandMarkPainter.L1
            }
        }
        color: Theme.ink
    }
}
