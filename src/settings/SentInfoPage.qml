import QtQuick
import QtQuick.Layouts
import Velmo.Design
import Velmo.Settings

// What leaves the computer: what goes to the AI service, and where (through Velmo's
// relay, or straight to the service of the user's own key), and, when this build sends
// usage statistics at all, what they hold and leave out. No privacy-policy address is
// configured, so no link to one is shown.
ColumnLayout {
    id: root

    property SettingsContext context

    signal back()

    SentInfoModel {
        id: sent
        context: root.context
    }

    spacing: 0

    DetailHeader {
        objectName: "backLink"
        back: "개인정보"
        onClicked: root.back()
    }
    PageHeader {
        Layout.fillWidth: true
        title: "무엇을 보내는지"
        desc: "회의 기록과 검색 데이터는 이 컴퓨터에 두고, 아래 정보만 밖으로 보내요."
    }
    SettingsSection {
        Layout.fillWidth: true
        title: "AI로 보내는 정보"
        objectName: "aiSection"
        desc: sent.aiDesc

        SettingsRow {
            title: "회의 소리"
            desc: "말이 끝날 때마다 그 부분만 받아쓰기로 보내요."
        }
        // Only when the engine has a service that judges utterances; otherwise they are
        // judged on this computer.
        SettingsRow {
            objectName: "judgingRow"
            visible: sent.judging
            title: "질문인지 알아볼 말"
            desc: "말이 끝날 때마다 질문인지 알아보려고, 그 말과 바로 앞의 말 한 마디를 보내요."
        }
        SettingsRow {
            title: sent.answerTitle
            desc: sent.answerDesc
        }
        SettingsRow {
            title: sent.talkTitle
            desc: sent.talkDesc
        }
        SettingsRow {
            title: "회의 정리"
            desc: "켜 두면 회의가 끝날 때 맞장구를 뺀 대화 전체를 한 번 보내요."
        }
        SettingsRow {
            objectName: "practiceRow"
            title: sent.practiceTitle
            desc: sent.practiceDesc
        }
    }
    SettingsSection {
        objectName: "statisticsSection"
        visible: sent.statistics
        Layout.fillWidth: true
        title: "사용 통계"
        desc: "Velmo를 더 낫게 만들려고 아래 정보를 보내요."

        // Every kind the batches carry, from the table the events' tests hold to them.
        Repeater {
            model: sent.statisticsRows
            SettingsRow {
                required property var modelData
                objectName: "statisticsRow"
                title: modelData.title
                desc: modelData.desc
            }
        }
        SettingsRow {
            title: "보내지 않는 것"
            desc: "소리, 받아쓴 글, 질문과 답, 카드 내용, 저장소·채널 이름, 이메일"
        }
    }
}
