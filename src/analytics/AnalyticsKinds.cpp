#include "analytics/AnalyticsKinds.h"

namespace velmo {

const QList<AnalyticsKinds::Kind>& AnalyticsKinds::all() {
    static const QList<Kind> kinds{
        {QStringLiteral("ID와 시각"),
         QStringLiteral("이 컴퓨터, 이번 실행, 쓰는 사람을 가려내는 무작위 ID와 일마다 붙는 ID, 일이 있었던 시각. "
                        "로그인하면 쓰는 사람의 ID를 계정 ID로 바꾸고, 그때 전의 ID를 한 번 함께 보내요."),
         {QStringLiteral("$identify")},
         {QStringLiteral("$device_id"), QStringLiteral("$session_id"), QStringLiteral("distinct_id"),
          QStringLiteral("$anon_distinct_id"), QStringLiteral("$is_identified"),
          QStringLiteral("$process_person_profile"), QStringLiteral("uuid"), QStringLiteral("timestamp"),
          QStringLiteral("sent_at")}},
        {QStringLiteral("앱과 컴퓨터"),
         QStringLiteral("Velmo 버전, Linux 배포판 이름과 버전, 화면 크기, 언어·지역 설정, 시간대, 계정 상태, "
                        "이 빌드의 통계 키"),
         {},
         {QStringLiteral("$lib"), QStringLiteral("$lib_version"), QStringLiteral("$app_name"),
          QStringLiteral("$app_version"), QStringLiteral("$app_build"), QStringLiteral("$app_namespace"),
          QStringLiteral("$os_name"), QStringLiteral("$os_version"), QStringLiteral("$device_type"),
          QStringLiteral("$screen_width"), QStringLiteral("$screen_height"), QStringLiteral("$locale"),
          QStringLiteral("$timezone"), QStringLiteral("build"), QStringLiteral("account"), QStringLiteral("token"),
          QStringLiteral("api_key")}},
        {QStringLiteral("회의"),
         QStringLiteral("시작한 방법(단축키·메뉴·화면 위 Velmo·메인 창·안내)과 대면·원격, 연습인지, 길이, 말·질문·"
                        "답한 질문·카드 수, 말한 사람 수와 이름을 붙인 수, 끝난 까닭과 끝을 미룬 방법, 이름 붙이기·"
                        "고정·이름 바꾸기·지우기"),
         {QStringLiteral("meeting_started"), QStringLiteral("meeting_ended"), QStringLiteral("meeting_end_heard"),
          QStringLiteral("meeting_end_kept"), QStringLiteral("speaker_named"), QStringLiteral("meeting_pinned"),
          QStringLiteral("meeting_renamed"), QStringLiteral("meeting_deleted")},
         {}},
        {QStringLiteral("질문과 카드"),
         QStringLiteral("질문이 온 곳(말·입력·Slack), 답이 떴는지와 근거의 종류별 수, 답하지 못한 질문과 그 까닭, "
                        "카드를 연 방법과 곳, 보여 준 오류의 종류와 곳"),
         {QStringLiteral("ask_submitted"), QStringLiteral("answer_shown"), QStringLiteral("question_unanswered"),
          QStringLiteral("card_opened"), QStringLiteral("error_shown")},
         {}},
        {QStringLiteral("회의록"),
         QStringLiteral("회의록과 모아 보기를 연 것과 그 수, 내보낸 방법과 부분, 다시 정리한 것, 할 일 체크"),
         {QStringLiteral("meeting_notes_opened"), QStringLiteral("notes_exported"), QStringLiteral("notes_rewritten"),
          QStringLiteral("collected_opened"), QStringLiteral("todo_checked")},
         {}},
        {QStringLiteral("설정"),
         QStringLiteral("연 설정 페이지, 바꾼 설정과 그 값, 지운 데이터의 종류, 글자 크기"),
         {QStringLiteral("settings_opened"), QStringLiteral("setting_changed"), QStringLiteral("data_cleared"),
          QStringLiteral("text_size_changed")},
         {}},
        {QStringLiteral("준비와 연결"),
         QStringLiteral("앱을 연 것(처음인지, 로그인할 때 저절로 열렸는지), 처음 안내의 단계와 건너뛴 수, 로그인 "
                        "방법과 계정 상태, 연결한 서비스의 종류, 동기화와 검색 색인의 크기 구간·걸린 시간, 검색 모델 "
                        "받기, 업데이트 버전"),
         {QStringLiteral("app_opened"), QStringLiteral("app_updated"), QStringLiteral("onboarding_step_completed"),
          QStringLiteral("onboarding_finished"), QStringLiteral("onboarding_restarted"), QStringLiteral("signed_in"),
          QStringLiteral("signed_out"), QStringLiteral("github_connected"), QStringLiteral("notion_connected"),
          QStringLiteral("linear_connected"), QStringLiteral("gdrive_connected"), QStringLiteral("sync_started"),
          QStringLiteral("index_ready"), QStringLiteral("model_downloaded"), QStringLiteral("update_ready"),
          QStringLiteral("update_restart_clicked"), QStringLiteral("update_failed")},
         {}},
    };
    return kinds;
}

}  // namespace velmo
