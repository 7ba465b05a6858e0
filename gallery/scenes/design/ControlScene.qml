import QtQuick
import Velmo.Design
import VelmoGallery

// One button, label or small control, centred on paper.
Rectangle {
    id: root
    property string variant: "ink"
    color: Theme.paper

    Loader {
        id: loader
        anchors.centerIn: parent
        sourceComponent: {
            switch (root.variant) {
            case "ink": return ink
            case "ink-pressed": return inkPressed
            case "ghost": case "ghost-hovered": return ghost
            case "strong": return strong
            case "outline": return outline
            case "outline-icon": return outlineIcon
            case "icon": return icon
            case "keycap": return keycap
            case "ai-tag": return aiTag
            case "live-dot": return liveDot
            case "live-dot-warn": return liveDotWarn
            case "avatar-40": return avatar40
            case "avatar-39": return avatar39
            }
            return null
        }
    }

    SceneDriver {
        hoverOver: root.variant === "ghost-hovered" ? loader.item : null
    }

    Component { id: ink; InkButton { text: "회의 시작" } }
    Component { id: inkPressed; InkButton { text: "회의 시작"; down: true } }
    Component { id: ghost; GhostButton { text: "나중에" } }
    Component { id: strong; PressButton { contentItem: StrongButton { label: "연결"; icon: "arrow.up.right" } } }
    Component { id: outline; PressButton { contentItem: OutlineButton { label: "복사"; icon: "doc.on.doc" } } }
    Component { id: outlineIcon; PressButton { contentItem: OutlineButton { icon: "ellipsis" } } }
    Component { id: icon; PressButton { contentItem: IconButton { symbol: "gearshape" } } }
    Component { id: keycap; Keycap { text: KeyText.ask } }
    Component { id: aiTag; AITag {} }
    Component { id: liveDot; LiveDot {} }
    Component { id: liveDotWarn; LiveDot { warn: true } }
    Component { id: avatar40; Avatar { size: 40 } }
    Component { id: avatar39; Avatar { size: 39 } }
}
