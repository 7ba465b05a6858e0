import QtQuick
import Velmo.Design

// Meters, logo tiles, the back link and footer links of the settings kit.
Rectangle {
    id: root
    property string variant: "meter-values"
    color: Theme.paper

    Loader {
        anchors.centerIn: parent
        sourceComponent: {
            switch (root.variant) {
            case "meter-values": return meters
            case "logo-tile-logo": return tileLogo
            case "logo-tile-symbol": return tileSymbol
            case "logo-tile-empty": return tileEmpty
            case "detail-header": return detail
            case "footer-links-wrapped": return footer
            }
            return null
        }
    }

    Component {
        id: meters
        Column {
            spacing: 18
            Repeater {
                model: [-0.2, 0, 0.5, 1, 1.7, NaN]
                delegate: Meter {
                    required property real modelData
                    width: 240
                    value: modelData
                }
            }
        }
    }
    // A logo and a symbol both given: the logo wins.
    Component { id: tileLogo; LogoTile { logo: "ServiceGoogle"; symbol: "doc.text"; size: 34 } }
    Component { id: tileSymbol; LogoTile { symbol: "checklist"; size: 34 } }
    Component { id: tileEmpty; LogoTile { size: 34 } }
    Component { id: detail; DetailHeader { back: "연결" } }
    Component {
        id: footer
        FooterLinks {
            width: 260
            FooterLink { label: "검색 데이터 다시 만들기"; tint: Theme.ink2 }
            FooterLink { label: "검색 데이터 지우기"; tint: Theme.warn }
            FooterLink { label: "오픈소스 라이선스"; tint: Theme.ink2; enabled: false }
        }
    }
}
