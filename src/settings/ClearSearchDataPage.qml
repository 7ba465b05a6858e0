import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The page that clears the search data after one more question: how much this computer
// holds, "지우기" and "취소". A success goes back to the connections pane; a refusal says
// so and stays.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property ClearSearchDataModel model: clearing

    signal back()

    // The look of "지우기": white on a warning capsule.
    component WarnCapsule: Rectangle {
        property string label
        implicitWidth: capsuleText.implicitWidth + 26
        implicitHeight: 28
        radius: height / 2
        color: Theme.warn

        Text {
            id: capsuleText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: parent.label
            font: ScaledFont.font(12.5, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
            color: Theme.onStrong
        }
    }

    spacing: 0

    ClearSearchDataModel {
        id: clearing
        context: root.context
        onBack: root.back()
    }

    DetailHeader {
        objectName: "backLink"
        back: "연결"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: "검색 데이터를 지울까요?"
        desc: clearing.message
    }
    RowLayout {
        spacing: 10

        PressButton {
            id: clearButton
            objectName: "clearButton"
            enabled: !clearing.blocked
            opacity: clearing.blocked ? 0.4 : 1
            text: "지우기"
            Accessible.name: text
            onClicked: clearing.clear()
            contentItem: WarnCapsule {
                label: clearButton.text
            }
        }
        PressButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "취소"
            Accessible.name: text
            onClicked: root.back()
            contentItem: OutlineButton {
                label: cancelButton.text
                tint: Theme.ink
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "status"
        visible: clearing.status !== ""
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: clearing.status
        font: ScaledFont.font(12.5, Font.Normal, ScaledFont.Default, false, TextScale.scale)
        color: clearing.statusWarns ? Theme.warn : Theme.ink3
        wrapMode: Text.Wrap
    }
}
