import QtQuick
import Velmo.Connectors

// The Linear tile of the onboarding guide's sources step; "팀 고르기" opens the team picker.
LinkTile {
    id: tile

    required property QtObject keeper
    // The picker is showing.
    readonly property bool pickTeams: sheet.opened

    status: LinearStatus {
        keeper: tile.keeper
    }
    logo: "ServiceLinear"
    title: "Linear"
    subtitle: "이슈와 프로젝트"
    waitingLine: "브라우저에서 연결을 기다리고 있어요"
    waitingHint: "워크스페이스를 고르고 허용해 주세요. Velmo는 읽기만 해요."
    pickLabel: "팀 고르기"
    onPick: sheet.open()

    function showPicker() {
        sheet.open()
    }

    LinearTeamsSheet {
        id: sheet
        objectName: "picker"
        keeper: tile.keeper
    }
}
