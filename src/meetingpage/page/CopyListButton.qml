import QtQuick
import Velmo.Design

// The copy button of a list: "목록 복사", or "복사했어요" with a check while its tag shows
// the confirmation.
PressButton {
    id: root

    property bool confirmed

    contentItem: OutlineButton {
        label: root.confirmed ? "복사했어요" : "목록 복사"
        icon: root.confirmed ? "checkmark" : "doc.on.doc"
        tint: Theme.ink
    }
}
