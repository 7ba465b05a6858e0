import QtQuick
import Velmo.Connectors

// The Linear card of the settings' connections pane; "팀 고르기" opens the team picker.
LinkCard {
    id: card

    required property QtObject keeper
    // The picker is showing.
    readonly property bool pickTeams: sheet.opened

    status: LinearStatus {
        keeper: card.keeper
    }
    logo: "ServiceLinear"
    title: "Linear"
    pickLabel: "팀 고르기"
    alertTitle: "Linear 연결을 해제할까요?"
    alertMessage: "받아 둔 Linear 자료를 이 컴퓨터에서 지우고, Linear 쪽 연결도 끊어요."
    onPick: sheet.open()

    function showPicker() {
        sheet.open()
    }

    LinearTeamsSheet {
        id: sheet
        objectName: "picker"
        keeper: card.keeper
    }
}
