import QtQuick
import QtQuick.Controls.Basic
import Velmo.Design

// The summary lines and the menu of a connection tile, on a tile-sized card.
Rectangle {
    id: root
    property string variant: "status-email"
    color: Theme.paper

    Loader {
        x: 20
        y: 24
        width: 220
        sourceComponent: {
            switch (root.variant) {
            case "status-email": return email
            case "status-growing-pick": return growing
            case "menu-open": return menu
            }
            return null
        }
    }

    Component {
        id: email
        TileStatusLines {
            name: "jiyoung.park.product-design@example-company.co.kr"
            detail: "오늘 오후 3:05 동기화"
        }
    }
    Component {
        id: growing
        TileStatusLines {
            name: "Velmo 제품팀 워크스페이스"
            detail: "노션 페이지 받는 중 · 페이지 1,234개"
            growing: true
            pickLabel: "페이지 고르기"
        }
    }
    Component {
        id: menu
        Row {
            spacing: 12
            TileStatusLines {
                width: 180
                name: "jiyoung@example.com"
                detail: "오늘 오후 3:05 동기화"
            }
            TileMenu {
                id: tileMenu
                KitMenuItem { text: "지금 동기화" }
                KitMenuItem { text: "연결 해제" }
            }
            // Opened once the scene is in its window.
            Timer {
                interval: 20
                running: true
                onTriggered: tileMenu.menu.popup(0, tileMenu.height)
            }
        }
    }
}
