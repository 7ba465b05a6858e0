import QtQuick
import Velmo.Connectors

// The Linear team picker: the teams the engine fetched, each on or off; "저장" keeps the
// ones switched off as the connection's muted teams. At least one team stays on.
MutePickerSheet {
    id: sheet

    property QtObject keeper

    title: "팀 고르기"
    hint: "끈 팀의 이슈는 찾지 않아요. 새로 생긴 팀은 저절로 들어와요."
    emptyText: "아직 받은 팀이 없어요. 동기화가 끝나면 보여요."
    failedText: "팀 목록을 받지 못했어요. 잠시 뒤에 다시 열어 주세요."
    warningText: "팀을 하나 이상 골라요"
    buttonGap: 10
    model: LinearTeamsSheetModel {
        keeper: sheet.keeper
        failedFallback: sheet.failedText
    }
}
