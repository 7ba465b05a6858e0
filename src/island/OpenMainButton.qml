import QtQuick
import Velmo.Design
import Velmo.Island

// The round button beside the pill that opens the main window.
CircleButton {
    symbol: "arrow.up.left.and.arrow.down.right"
    symbolSize: 12
    help: "메인 창 열기 " + KeyText.openMain
    Accessible.name: "메인 창 열기"
}
