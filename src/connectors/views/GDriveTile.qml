import QtQuick
import Velmo.Connectors

// The Google Drive tile of the onboarding guide's sources step; "공유 드라이브 고르기"
// opens the shared-drive picker.
LinkTile {
    id: tile

    required property QtObject keeper
    // The picker is showing.
    readonly property bool pickDrives: sheet.opened

    status: GDriveStatus {
        keeper: tile.keeper
    }
    logo: "ServiceGoogleDrive"
    title: "Google Drive"
    subtitle: "문서, 시트, 프레젠테이션"
    waitingLine: "브라우저에서 기다리는 중"
    waitingHint: "계정을 고르고 허용해 주세요. Velmo는 읽기만 해요."
    pickLabel: "공유 드라이브 고르기"
    onPick: sheet.open()

    function showPicker() {
        sheet.open()
    }

    GDriveDrivesSheet {
        id: sheet
        objectName: "picker"
        keeper: tile.keeper
    }
}
