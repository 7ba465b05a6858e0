import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// The AI pane: whether transcription, question finding and answers can work now, and
// when not, why. It keeps no keys: the engine uses the account's session.
ColumnLayout {
    id: root

    property SettingsContext context
    readonly property AIStatusModel status: aiStatus

    spacing: 0

    AIStatusModel {
        id: aiStatus
        context: root.context
    }

    PageHeader {
        Layout.fillWidth: true
        title: "AI"
        desc: "Velmo는 생성형 AI로 회의를 받아쓰고 정리해요. 질문이 나오면 연결한 서비스에서 답이 적힌 곳을 찾아요."
    }
    SettingsSection {
        Layout.fillWidth: true
        title: "상태"

        SettingsRow {
            title: "연결 상태"
            desc: "문제가 생기면 여기와 화면 위 Velmo에 이유를 보여 줘요."

            AIVerdict {
                problem: aiStatus.problem
            }
        }
        SettingsRow {
            visible: aiStatus.proxy !== ""
            title: "프록시"
            desc: aiStatus.proxy
        }
    }
}
