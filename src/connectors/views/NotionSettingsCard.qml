import QtQuick
import Velmo.Connectors

// The Notion card of the settings' connections pane; "페이지 고르기" is a new
// authorisation in which Notion lets the user choose the shared pages again.
LinkCard {
    id: card

    required property QtObject keeper

    status: NotionStatus {
        keeper: card.keeper
    }
    logo: "ServiceNotion"
    title: "노션"
    pickLabel: "페이지 고르기"
    alertTitle: "노션 연결을 해제할까요?"
    alertMessage: "받아 둔 노션 페이지를 이 컴퓨터에서 지우고, 더는 노션에서 찾지 않아요. 노션 쪽 접근은 노션의 설정 → 연결에서 Velmo를 지우면 끊겨요."
    onPick: status.connectLink()
}
