/*
 * Keeps a fixed table that tells in Korean what the usage statistics contain, and finds in it the
 * phrase for one property of one event. The lookup picks the first row that lists the event, then
 * the first field of that row that names the property. Nothing here reads the event catalogue, so
 * a new event or property has to be entered by hand, both in the row's sentence and in its lists.
 */
#include "analytics/AnalyticsKinds.h"

namespace velmo {

namespace {
// Decodes the literals as UTF-8, which the Korean text depends on.
QString t(const char* text) { return QString::fromUtf8(text); }
}  // namespace

// Each row is filled by position: title, words, events, keys, fields. Events and keys have the
// same type, so swapping those two members in the struct would still compile and put the lists in
// the wrong place. The list is built on the first call, and the reference stays valid for later
// ones.
const QList<AnalyticsKinds::Kind>& AnalyticsKinds::all() {
    // A field's phrase has to be copied letter for letter from its row's words, so changing one
    // means changing the other. In the last row "걸린 시간" occurs twice, once for the sync and once
    // for the model download; the two "seconds" properties therefore quote longer stretches that
    // show which one is meant.
    static const QList<Kind> kinds{
        {t("ID와 시각"),
         t("이 컴퓨터, 이번 실행, 쓰는 사람을 가려내는 무작위 ID와 일마다 붙는 ID, 일이 있었던 시각. "
           "로그인하면 쓰는 사람의 ID를 계정 ID로 바꾸고, 그때 전의 ID를 한 번 함께 보내요."),
         {t("$identify")},
         {t("$device_id"), t("$session_id"), t("distinct_id"), t("$anon_distinct_id"), t("$is_identified"),
          t("$process_person_profile"), t("uuid"), t("timestamp"), t("sent_at")},
         {}},
        {t("앱과 컴퓨터"),
         t("Velmo 버전, Linux 배포판 이름과 버전, 화면 크기, 언어·지역 설정, 시간대, 계정 상태, 이 빌드의 통계 키"),
         {},
         {t("$lib"), t("$lib_version"), t("$app_name"), t("$app_version"), t("$app_build"), t("$app_namespace"),
          t("$os_name"), t("$os_version"), t("$device_type"), t("$screen_width"), t("$screen_height"), t("$locale"),
          t("$timezone"), t("build"), t("account"), t("token"), t("api_key")},
         {}},
        {t("회의"),
         t("시작한 방법(단축키·메뉴·화면 위 Velmo·메인 창·안내)과 대면·원격, 연습인지와 예시 자료로 한 연습인지, "
           "시작할 때 연결한 곳이 있었는지, 길이, 말·질문·답한 질문·답하지 못한 질문·카드 수, 말한 사람 수와 이름을 "
           "붙인 수, 끝난 까닭과 끝을 미룬 방법, 이름 붙이기(새 이름·합치기·있는 사람 중 무엇인지, 한 줄에만인지, "
           "회의 중인지)·고정과 풀기·이름 바꾸기·지우기"),
         {t("meeting_started"), t("meeting_ended"), t("meeting_end_heard"), t("meeting_end_kept"), t("speaker_named"),
          t("meeting_pinned"), t("meeting_renamed"), t("meeting_deleted")},
         {},
         {{{t("trigger")}, t("시작한 방법")},
          {{t("mode")}, t("대면·원격")},
          {{t("practice")}, t("연습인지")},
          {{t("sample")}, t("예시 자료로 한 연습인지")},
          {{t("has_source")}, t("시작할 때 연결한 곳이 있었는지")},
          {{t("minutes")}, t("길이")},
          {{t("utterances"), t("questions"), t("answered"), t("unanswered"), t("cards")},
           t("말·질문·답한 질문·답하지 못한 질문·카드 수")},
          {{t("speakers"), t("named_speakers")}, t("말한 사람 수와 이름을 붙인 수")},
          {{t("meeting_ended.reason")}, t("끝난 까닭")},
          {{t("meeting_end_kept.by")}, t("끝을 미룬 방법")},
          {{t("pick")}, t("새 이름·합치기·있는 사람 중 무엇인지")},
          {{t("line_only")}, t("한 줄에만인지")},
          {{t("live")}, t("회의 중인지")},
          {{t("meeting_pinned.on")}, t("고정과 풀기")}}},
        {t("질문과 카드"),
         t("질문이 온 곳(말·입력·Slack)과 회의 중이었는지, 연습 질문인지와 예시 자료로 한 것인지, 답 한 줄이 떴는지와 "
           "근거의 종류별 수, 확실하지 않은 답이었는지, 답하지 못한 질문과 그 까닭, 카드를 연 방법과 곳과 그 근거의 "
           "종류, 보여 준 오류의 종류와 곳"),
         {t("ask_submitted"), t("answer_shown"), t("question_unanswered"), t("card_opened"), t("error_shown")},
         {},
         {{{t("origin")}, t("질문이 온 곳")},
          {{t("in_meeting")}, t("회의 중이었는지")},
          {{t("practice")}, t("연습 질문인지")},
          {{t("sample")}, t("예시 자료로 한 것인지")},
          {{t("has_answer_line")}, t("답 한 줄이 떴는지")},
          {{t("cards"), t("repo"), t("github"), t("slack"), t("notion"), t("linear"), t("gdrive")},
           t("근거의 종류별 수")},
          {{t("low_confidence")}, t("확실하지 않은 답이었는지")},
          {{t("question_unanswered.reason")}, t("답하지 못한 질문과 그 까닭")},
          {{t("action"), t("card_opened.place")}, t("카드를 연 방법과 곳")},
          {{t("source")}, t("그 근거의 종류")},
          {{t("error_kind"), t("error_shown.place")}, t("보여 준 오류의 종류와 곳")}}},
        {t("회의록"),
         t("회의록을 연 곳과 그 회의에 정리된 할 일·결정이 있었는지, 모아 보기를 연 것(할 일·결정·질문 중 어느 "
           "것인지)과 그 수, 내보낸 방법과 부분, 다시 정리한 것, 할 일 체크와 풀기"),
         {t("meeting_notes_opened"), t("notes_exported"), t("notes_rewritten"), t("collected_opened"),
          t("todo_checked")},
         {},
         {{{t("from")}, t("회의록을 연 곳")},
          {{t("has_ledger")}, t("그 회의에 정리된 할 일·결정이 있었는지")},
          {{t("view")}, t("할 일·결정·질문 중 어느 것인지")},
          {{t("count")}, t("그 수")},
          {{t("how"), t("part")}, t("내보낸 방법과 부분")},
          {{t("todo_checked.done")}, t("할 일 체크와 풀기")}}},
        {t("설정"),
         t("연 설정 페이지, 바꾼 설정과 그 값, 지운 데이터의 종류, 글자 크기"),
         {t("settings_opened"), t("setting_changed"), t("data_cleared"), t("text_size_changed")},
         {},
         {{{t("page")}, t("연 설정 페이지")},
          {{t("setting"), t("value")}, t("바꾼 설정과 그 값")},
          {{t("what")}, t("지운 데이터의 종류")},
          {{t("percent")}, t("글자 크기")}}},
        {t("준비와 연결"),
         t("앱을 연 것(처음인지, 로그인할 때 저절로 열렸는지), 처음 안내의 단계와 건너뛰었는지·건너뛴 수·연습했는지, "
           "로그인 방법과 계정 상태, 로그아웃한 까닭, 연결한 서비스의 종류, 동기화를 시작하고 마친 것(처음 "
           "동기화인지, 비공개 저장소인지, 검색 색인의 크기 구간, 걸린 시간), 검색 모델 받기(이어 받았는지, 걸린 "
           "시간), 업데이트 전후 버전과 다시 시작을 누른 곳"),
         {t("app_opened"), t("app_updated"), t("onboarding_step_completed"), t("onboarding_finished"),
          t("onboarding_restarted"), t("signed_in"), t("signed_out"), t("github_connected"), t("notion_connected"),
          t("linear_connected"), t("gdrive_connected"), t("sync_started"), t("index_ready"), t("model_downloaded"),
          t("update_ready"), t("update_restart_clicked"), t("update_failed")},
         {},
         {{{t("first_launch")}, t("처음인지")},
          {{t("login_item")}, t("로그인할 때 저절로 열렸는지")},
          {{t("step"), t("onboarding_step_completed.skipped")}, t("처음 안내의 단계와 건너뛰었는지")},
          {{t("skipped_count")}, t("건너뛴 수")},
          {{t("practiced")}, t("연습했는지")},
          {{t("status"), t("provider")}, t("로그인 방법과 계정 상태")},
          {{t("signed_out.reason")}, t("로그아웃한 까닭")},
          {{t("sync_started.first"), t("index_ready.first")}, t("처음 동기화인지")},
          {{t("sync_started.private_repo")}, t("비공개 저장소인지")},
          {{t("chunks_bucket")}, t("검색 색인의 크기 구간")},
          {{t("index_ready.seconds")}, t("동기화를 시작하고 마친 것(처음 동기화인지, 비공개 저장소인지, 검색 색인의 "
                                          "크기 구간, 걸린 시간")},
          {{t("resumed")}, t("이어 받았는지")},
          {{t("model_downloaded.seconds")}, t("검색 모델 받기(이어 받았는지, 걸린 시간")},
          {{t("from_version"), t("to_version")}, t("업데이트 전후 버전")},
          {{t("update_restart_clicked.place")}, t("다시 시작을 누른 곳")}}},
    };
    return kinds;
}

// The event decides the row, so one property name can read differently: "practice" gives "연습인지"
// for "meeting_started" but "연습 질문인지" for "ask_submitted". Only fields are searched, not keys, so
// "build" on "meeting_started" gives an empty text.
QString AnalyticsKinds::says(const QString& event, const QString& property) {
    // Joins the two as the table writes them: "index_ready" and "seconds" become
    // "index_ready.seconds", which keeps that phrase apart from the one for
    // "model_downloaded.seconds".
    const QString qualified = event + QLatin1Char('.') + property;
    for (const Kind& kind : all()) {
        if (!kind.events.contains(event))
            continue;
        // Both forms are tried on a field before the next one is looked at, so the earlier field
        // wins. If a row held a bare name and a qualified one for the same property, the qualified
        // one would have to come first to take effect.
        for (const Kind::Field& field : kind.fields)
            if (field.properties.contains(qualified) || field.properties.contains(property))
                return field.says;
        // The search ends with the first row that lists the event, even when no field matched; a
        // second row listing the same event would not be reached. "$identify" ends here for every
        // property, because its row has no fields.
        return {};
    }
    // An event that no row lists gives the same empty text as an unnamed property, so a caller
    // cannot tell the two apart.
    return {};
}

}  // namespace velmo
