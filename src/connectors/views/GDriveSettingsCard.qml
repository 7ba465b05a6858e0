import QtQuick
import Velmo.Connectors

// The Google Drive card of the settings' connections pane; "공유 드라이브 고르기" opens
// the shared-drive picker.
LinkCard {
    id: card

    required property QtObject keeper
    // The picker is showing.
    readonly property bool pickDrives: sheet.opened

    status: GDriveStatus {
        keeper: card.keeper
    }
    logo: "ServiceGoogleDrive"
    title: "Google Drive"
    pickLabel: "공유 드라이브 고르기"
    alertTitle: "Google Drive 연결을 해제할까요?"
    alertMessage: "받아 둔 Drive 자료를 이 컴퓨터에서 지우고, Google 쪽 연결도 끊어요."
    onPick: sheet.open()

    function showPicker() {
        sheet.open()
    }

    GDriveDrivesSheet {
        id: sheet
        objectName: "picker"
        keeper: card.keeper
    }
}
