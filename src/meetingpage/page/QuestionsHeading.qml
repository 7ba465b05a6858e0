import QtQuick
import Velmo.Design
import Velmo.MeetingPage

// The heading of a question section with its count, and for the kept and missing lists the
// line that explains them; the missing list has its copy button.
Column {
    id: root

    property MeetingPageModel page
    property string kind
    property int count

    DocHeading {
        width: root.width
        title: root.kind === "answer" ? "Velmo의 답" : root.kind === "kept" ? "연결하면 답할 질문" : "문서로 남길 질문"
        count: root.count
        CopyListButton {
            objectName: "missingCopy"
            visible: root.kind === "missing"
            confirmed: root.page?.copied === "missing"
            onClicked: root.page.copyMissing()
        }
    }
    // Pulled 6 up towards the heading, 10 below.
    Item {
        visible: root.kind !== "answer"
        width: root.width
        height: visible ? explain.implicitHeight - 6 + 10 : 0
        Text {
            id: explain
            textFormat: Text.PlainText
            objectName: "sectionNote"
            y: -6
            width: parent.width
            wrapMode: Text.Wrap
        text: root.kind === "kept"
              ? "찾을 자료가 아직 없을 때 나온 질문이에요. 연결이나 첫 동기화가 끝나면 이 질문들로 다시 찾아서 여기에 답을 채워요."
              : "답을 못 찾았거나 여러 곳에 흩어져 있던 질문이에요. 문서로 남겨 두면 다음에 찾을 수 있어요."
        font: ScaledFont.font(13, Font.Normal, ScaledFont.Default, false, TextScale.scale)
            color: Theme.ink3
        }
    }
}
