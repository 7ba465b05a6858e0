import QtQuick
import Velmo.Island

// The round button beside the pill that takes the island off the screen while it has
// nothing to show.
CircleButton {
    symbol: "xmark"
    symbolSize: 11
    help: "화면 위 Velmo 닫기"
    Accessible.name: "화면 위 Velmo 닫기"
}
