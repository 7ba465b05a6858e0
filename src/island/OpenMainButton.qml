import QtQuick
import Velmo.Design
import Velmo.Island

// The round button beside the pill that opens the main window.
CircleButton {
    symbol: "arrow.up.left.and.arrow.down.right"
    symbolSize: 12
    help: KeyText.openMainWorks ? "메인 창 열기 " + KeyText.openMain : "메인 창 열기"
    Accessible.name: "메인 창 열기"
}
