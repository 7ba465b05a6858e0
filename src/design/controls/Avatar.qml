import QtQuick
import Velmo.Design

// A round paper disc with a thin ring and the brand mark: the full-colour mark from 40
// points on, the ink silhouette below.
Item {
    id: root

    property real size: 40
    readonly property bool fullColour: Kit.avatarFull(size)
    readonly property real markHeight: Kit.avatarHeight(size)

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.centerIn: parent
        width: root.size + 1
        height: root.size + 1
        radius: width / 2
        color: Theme.paper
        border.width: 1
        border.color: Kit.ink(0.1)
    }

    BrandMark {
        id: mark
        objectName: "avatarMark"
        anchors.centerIn: parent
        markHeight: root.markHeight
        style: root.fullColour ? BrandMarkPainter.L1 : BrandMarkPainter.Template
        color: Theme.ink
    }
}
