import QtQuick
import Velmo.Design

// Shown when the call-audio check heard nothing: what to look at, the diagnostics to copy,
// and the three ways out. The page carries out each button through its signal.
Column {
    id: root

    property string diagnostics
    property bool copied: false

    signal openSettings
    signal resetPermission
    signal copyDiagnostics

    spacing: 10
    // Copied once per time on screen.
    onVisibleChanged: if (!visible) copied = false

    Text {
        textFormat: Text.PlainText
        width: root.width
        text: "확인음이 들리지 않았어요. 시스템 설정에서 Velmo의 시스템 오디오 녹음이 켜져 있는지 봐 주세요."
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, 1)
        color: Theme.ink2
        wrapMode: Text.Wrap
    }

    Rectangle {
        width: root.width
        height: diag.implicitHeight + 20
        radius: 10
        color: Theme.fill
        TextEdit {
            id: diag
            textFormat: TextEdit.PlainText
            objectName: "diagnostics"
            x: 10
            y: 10
            width: parent.width - 20
            text: root.diagnostics
            readOnly: true
            selectByMouse: true
            font: ScaledFont.font(11.5, Font.Normal, ScaledFont.Monospaced, false, 1)
            color: Theme.ink2
            wrapMode: TextEdit.Wrap
        }
    }

    Row {
        spacing: 8
        InkButton {
            objectName: "openSettings"
            text: "시스템 설정 열기"
            onClicked: root.openSettings()
        }
        GhostButton {
            objectName: "resetPermission"
            text: "권한 다시 받기"
            onClicked: root.resetPermission()
        }
        GhostButton {
            objectName: "copyDiagnostics"
            text: root.copied ? "복사했어요" : "진단 정보 복사"
            onClicked: {
                root.copyDiagnostics()
                root.copied = true
            }
        }
    }
}
