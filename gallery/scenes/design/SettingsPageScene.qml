import QtQuick
import Velmo.Design

// A settings page made of the kit: header, a section with a toggle on, off and disabled,
// a menu and a chevron row.
Rectangle {
    id: root
    property string variant
    color: Theme.paper

    Column {
        x: 32
        y: 28
        width: root.width - 64

        PageHeader {
            width: parent.width
            title: "일반"
            desc: "회의를 시작하고 끝내는 방식과 화면에 보이는 것을 정해요."
        }
        SettingsSection {
            width: parent.width
            title: "회의"
            desc: "회의 중에 Velmo가 하는 일이에요."

            SettingsRow {
                title: "회의가 끝나면 노트 열기"
                desc: "질문이 하나라도 있었던 회의가 끝나면 메인 창에 노트를 보여줘요."
                InkToggle { checked: true }
            }
            SettingsRow {
                title: "화면 위 Velmo 항상 보이기"
                InkToggle { checked: false }
            }
            SettingsRow {
                title: "통화 소리 듣기"
                desc: "이 컴퓨터에서는 쓸 수 없어요."
                InkToggle { checked: true; enabled: false }
            }
            SettingsRow {
                title: "회의 기록 보관"
                MenuText { label: "90일" }
            }
            SettingsRow {
                title: "사람 목소리"
                desc: "기억한 사람 3명"
                Chevron {}
            }
        }
    }
}
