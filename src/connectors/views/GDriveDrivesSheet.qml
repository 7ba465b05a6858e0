import QtQuick
import Velmo.Connectors

// The shared-drive picker: the user's shared drives, each on or off; "저장" keeps the ones
// switched off as the connection's muted drives. The user's own drive is always searched.
MutePickerSheet {
    id: sheet

    property QtObject keeper

    title: "공유 드라이브 고르기"
    hint: "내 드라이브는 늘 찾아요. 끈 공유 드라이브의 문서는 찾지 않고, 새로 들어간 드라이브는 저절로 들어와요."
    emptyText: "속한 공유 드라이브가 없어요."
    failedText: "공유 드라이브 목록을 받지 못했어요. 잠시 뒤에 다시 열어 주세요."
    buttonGap: 18
    model: GDriveDrivesSheetModel {
        keeper: sheet.keeper
        failedFallback: sheet.failedText
    }
}
