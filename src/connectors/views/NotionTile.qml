import QtQuick
import Velmo.Connectors

// The Notion tile of the onboarding guide's sources step. "페이지 고르기" is a new
// authorisation, in which Notion lets the user choose the shared pages again.
LinkTile {
    id: tile

    required property QtObject keeper

    status: NotionStatus {
        keeper: tile.keeper
    }
    logo: "ServiceNotion"
    title: "노션"
    subtitle: "팀 문서와 위키"
    waitingLine: "브라우저에서 연결을 기다리고 있어요"
    waitingHint: "Velmo가 볼 페이지를 고르고 허용해 주세요."
    pickLabel: "페이지 고르기"
    onPick: status.connectLink()
}
