/*
 * Derives an event's name and property map from whichever payload its variant holds. name() and
 * properties() visit the variant, and overload resolution picks the nameOf or propsOf function for
 * the held type. The propsOf overloads fill a Props builder, which wraps fields as AnalyticsValue
 * and turns enum cases into their raw text. Both results are computed from the payload on each
 * call, so nothing is cached and no call order matters. The remaining functions convert a value to
 * JSON or log text, sort an index size into its bucket and reduce an error word to a counted kind.
 */
#include "analytics/AnalyticsEvent.h"

#include <cmath>

#include "platform/HttpFailure.h"

namespace velmo {

// Each accessor is called under its own kind, so the zero fallbacks of toInt() and its siblings
// don't come into play. The kind carries over: a Bool becomes JSON true or false, not 1 or 0.
QJsonValue AnalyticsValue::toJson() const {
    switch (kind()) {
    case Kind::Int:
        return QJsonValue(toInt());
    case Kind::Double:
        return QJsonValue(toDouble());
    case Kind::Bool:
        return QJsonValue(toBool());
    case Kind::Text:
        return QJsonValue(toText());
    }
    // The switch has no default, so a compiler that checks enum switches can point out a Kind
    // added without a branch. Falling through yields a JSON null.
    return {};
}

// The leading kind word separates values that print alike: ofInt(3) gives "int 3", ofDouble(3.0)
// gives "double 3" and ofText("3") gives the 3 in quotes.
QString AnalyticsValue::describe() const {
    switch (kind()) {
    case Kind::Int:
        return QStringLiteral("int %1").arg(toInt());
    case Kind::Double:
        return QStringLiteral("double %1").arg(toDouble());
    case Kind::Bool:
        return QStringLiteral("bool %1").arg(toBool() ? "true" : "false");
    case Kind::Text:
        return QStringLiteral("text \"%1\"").arg(toText());
    }
    return {};
}

// The tests run upwards with a strict "less than", so a boundary belongs to the higher bucket: 999
// is under1k, 1'000 is to10k, 10'000 is to100k and 100'000 is over100k. Zero and negative counts
// land in under1k.
ChunksBucket chunksBucket(qint64 chunks) {
    if (chunks < 1'000)
        return ChunksBucket::under1k;
    if (chunks < 10'000)
        return ChunksBucket::to10k;
    if (chunks < 100'000)
        return ChunksBucket::to100k;
    return ChunksBucket::over100k;
}

// Connection words are tested before the raw values, so they count as network even though
// "unresolved" isn't itself a raw value of AErrorKind.
AErrorKind countedErrorKind(const QString& kind) {
    if (kind == QLatin1String("unresolved") || HttpFailure::isConnectionKind(kind))
        return AErrorKind::network;
    // The match is exact: "credit" becomes AErrorKind::credit, while "Credit" matches no raw value
    // and falls back to down.
    return fromRaw<AErrorKind>(kind).value_or(AErrorKind::down);
}

// Scales to tenths, rounds to a whole number and scales back: 12.34 becomes 123.4, then 123, then
// 12.3. A half moves outwards, so 0.25 becomes 2.5, then 3, then 0.3.
double AnalyticsEvent::roundMinutes(double minutes) {
    // std::round rounds halves away from zero.
    return std::round(minutes * 10.0) / 10.0;
}

namespace {

// Builds a property dictionary from key/value pairs in payload order.
class Props {
public:
    Props& b(const char* key, bool v) { return put(key, AnalyticsValue::ofBool(v)); }
    Props& i(const char* key, qint64 v) { return put(key, AnalyticsValue::ofInt(v)); }
    Props& d(const char* key, double v) { return put(key, AnalyticsValue::ofDouble(v)); }
    Props& s(const char* key, const QString& v) { return put(key, AnalyticsValue::ofText(v)); }
    // Accepts just the enums that have an AnalyticsRaw list and stores the raw text, so the
    // value's kind is Text and the case's number doesn't reach the map.
    template <AnalyticsEnum E>
    Props& e(const char* key, E v) { return put(key, AnalyticsValue::ofText(rawValue(v))); }
    // Moves the map out, so it has to be the last call on a builder. Returning by value lets the
    // result outlive the temporary Props() that the chains below start from.
    AnalyticsProperties done() { return std::move(map_); }

private:
    Props& put(const char* key, AnalyticsValue v) {
        // The map sorts by key, so the order of the chained calls doesn't show in the result. A
        // key used twice in one chain would keep the later value.
        map_.insert(QString::fromLatin1(key), std::move(v));
        return *this;
    }
    AnalyticsProperties map_;
};

using E = AnalyticsEvent;

// One overload per payload type, with no catch-all: a new case without a name fails to compile in
// AnalyticsEvent::name(). The strings are plain Latin-1 literals, as fromLatin1 there expects.
const char* nameOf(const E::AppOpened&) { return "app_opened"; }
const char* nameOf(const E::AppUpdated&) { return "app_updated"; }
const char* nameOf(const E::OnboardingStepCompleted&) { return "onboarding_step_completed"; }
const char* nameOf(const E::OnboardingFinished&) { return "onboarding_finished"; }
const char* nameOf(const E::OnboardingRestarted&) { return "onboarding_restarted"; }
const char* nameOf(const E::SignedIn&) { return "signed_in"; }
const char* nameOf(const E::SignedOut&) { return "signed_out"; }
const char* nameOf(const E::GithubConnected&) { return "github_connected"; }
const char* nameOf(const E::NotionConnected&) { return "notion_connected"; }
const char* nameOf(const E::LinearConnected&) { return "linear_connected"; }
const char* nameOf(const E::GdriveConnected&) { return "gdrive_connected"; }
const char* nameOf(const E::SyncStarted&) { return "sync_started"; }
const char* nameOf(const E::IndexReady&) { return "index_ready"; }
const char* nameOf(const E::ModelDownloaded&) { return "model_downloaded"; }
const char* nameOf(const E::MeetingStarted&) { return "meeting_started"; }
const char* nameOf(const E::MeetingEnded&) { return "meeting_ended"; }
const char* nameOf(const E::MeetingEndHeard&) { return "meeting_end_heard"; }
const char* nameOf(const E::MeetingEndKept&) { return "meeting_end_kept"; }
const char* nameOf(const E::AskSubmitted&) { return "ask_submitted"; }
const char* nameOf(const E::AnswerShown&) { return "answer_shown"; }
const char* nameOf(const E::QuestionUnanswered&) { return "question_unanswered"; }
const char* nameOf(const E::CardOpened&) { return "card_opened"; }
const char* nameOf(const E::ErrorShown&) { return "error_shown"; }
const char* nameOf(const E::MeetingNotesOpened&) { return "meeting_notes_opened"; }
const char* nameOf(const E::UpdateReady&) { return "update_ready"; }
const char* nameOf(const E::UpdateRestartClicked&) { return "update_restart_clicked"; }
const char* nameOf(const E::UpdateFailed&) { return "update_failed"; }
const char* nameOf(const E::SettingsOpened&) { return "settings_opened"; }
const char* nameOf(const E::SettingChanged&) { return "setting_changed"; }
const char* nameOf(const E::DataCleared&) { return "data_cleared"; }
const char* nameOf(const E::NotesExported&) { return "notes_exported"; }
const char* nameOf(const E::NotesRewritten&) { return "notes_rewritten"; }
const char* nameOf(const E::CollectedOpened&) { return "collected_opened"; }
const char* nameOf(const E::TodoChecked&) { return "todo_checked"; }
const char* nameOf(const E::MeetingPinned&) { return "meeting_pinned"; }
const char* nameOf(const E::MeetingRenamed&) { return "meeting_renamed"; }
const char* nameOf(const E::MeetingDeleted&) { return "meeting_deleted"; }
const char* nameOf(const E::SpeakerNamed&) { return "speaker_named"; }
const char* nameOf(const E::TextSizeChanged&) { return "text_size_changed"; }

// The keys are spelled out by hand and may differ from the field names, as with "provider" for
// `with` or "chunks_bucket" for `chunks`. Renaming a field leaves its key as it is.
AnalyticsProperties propsOf(const E::AppOpened& p) {
    return Props().b("first_launch", p.firstLaunch).b("login_item", p.loginItem).done();
}
AnalyticsProperties propsOf(const E::AppUpdated& p) {
    return Props().s("from_version", p.from).s("to_version", p.to).done();
}
AnalyticsProperties propsOf(const E::OnboardingStepCompleted& p) {
    return Props().e("step", p.step).b("skipped", p.skipped).done();
}
AnalyticsProperties propsOf(const E::OnboardingFinished& p) {
    return Props().i("skipped_count", p.skippedCount).b("practiced", p.practiced).done();
}
AnalyticsProperties propsOf(const E::SignedIn& p) {
    return Props().e("status", p.status).e("provider", p.with).done();
}
AnalyticsProperties propsOf(const E::SignedOut& p) { return Props().e("reason", p.reason).done(); }
AnalyticsProperties propsOf(const E::SyncStarted& p) {
    return Props().b("first", p.first).b("private_repo", p.privateRepo).done();
}
AnalyticsProperties propsOf(const E::IndexReady& p) {
    return Props().b("first", p.first).e("chunks_bucket", p.chunks).i("seconds", p.seconds).done();
}
AnalyticsProperties propsOf(const E::ModelDownloaded& p) {
    return Props().b("resumed", p.resumed).i("seconds", p.seconds).done();
}
AnalyticsProperties propsOf(const E::MeetingStarted& p) {
    return Props()
        .e("mode", p.mode)
        .e("trigger", p.trigger)
        .b("practice", p.practice)
        .b("sample", p.sample)
        .b("has_source", p.hasSource)
        .done();
}
// The minutes are rounded here and not when the event is built, so the payload keeps the full
// value. Meetings of 12.31 and 12.34 minutes both give 12.3. The counts pass through as they are,
// with no check that answered and unanswered add up to questions.
AnalyticsProperties propsOf(const E::MeetingEnded& p) {
    return Props()
        .e("mode", p.mode)
        .b("practice", p.practice)
        .d("minutes", AnalyticsEvent::roundMinutes(p.minutes))
        .i("utterances", p.utterances)
        .i("questions", p.questions)
        .i("answered", p.answered)
        .i("unanswered", p.unanswered)
        .i("cards", p.cards)
        .i("speakers", p.speakers)
        .i("named_speakers", p.namedSpeakers)
        .e("reason", p.reason)
        .done();
}
AnalyticsProperties propsOf(const E::MeetingEndKept& p) { return Props().e("by", p.by).done(); }
AnalyticsProperties propsOf(const E::AskSubmitted& p) {
    return Props().b("in_meeting", p.inMeeting).b("sample", p.sample).done();
}
AnalyticsProperties propsOf(const E::AnswerShown& p) {
    return Props()
        .e("origin", p.origin)
        .i("cards", p.cards)
        .i("repo", p.repo)
        .i("github", p.github)
        .i("slack", p.slack)
        .i("notion", p.notion)
        .i("linear", p.linear)
        .i("gdrive", p.gdrive)
        .b("low_confidence", p.lowConfidence)
        .b("has_answer_line", p.hasAnswerLine)
        .b("practice", p.practice)
        .done();
}
AnalyticsProperties propsOf(const E::QuestionUnanswered& p) {
    return Props().e("origin", p.origin).e("reason", p.reason).b("practice", p.practice).done();
}
AnalyticsProperties propsOf(const E::CardOpened& p) {
    return Props().e("source", p.source).e("action", p.action).e("place", p.place).done();
}
// "place" is also a key of card_opened and update_restart_clicked, each time with another enum
// behind it, so its value has to be read together with the event name.
AnalyticsProperties propsOf(const E::ErrorShown& p) {
    return Props().e("error_kind", p.kind).e("place", p.place).done();
}
AnalyticsProperties propsOf(const E::MeetingNotesOpened& p) {
    return Props().e("from", p.from).b("has_ledger", p.hasLedger).done();
}
AnalyticsProperties propsOf(const E::UpdateReady& p) { return Props().s("to_version", p.to).done(); }
AnalyticsProperties propsOf(const E::UpdateRestartClicked& p) { return Props().e("place", p.place).done(); }
AnalyticsProperties propsOf(const E::SettingsOpened& p) { return Props().e("page", p.page).done(); }
AnalyticsProperties propsOf(const E::SettingChanged& p) {
    return Props().e("setting", p.setting).e("value", p.value).done();
}
AnalyticsProperties propsOf(const E::DataCleared& p) { return Props().e("what", p.what).done(); }
AnalyticsProperties propsOf(const E::NotesExported& p) {
    return Props().e("how", p.how).e("part", p.part).done();
}
AnalyticsProperties propsOf(const E::CollectedOpened& p) {
    return Props().e("view", p.view).i("count", p.count).done();
}
AnalyticsProperties propsOf(const E::TodoChecked& p) { return Props().b("done", p.done).done(); }
AnalyticsProperties propsOf(const E::MeetingPinned& p) { return Props().b("on", p.on).done(); }
AnalyticsProperties propsOf(const E::SpeakerNamed& p) {
    return Props().e("pick", p.pick).b("line_only", p.lineOnly).b("live", p.live).done();
}
AnalyticsProperties propsOf(const E::TextSizeChanged& p) { return Props().i("percent", p.percent).done(); }

// The ten cases without payload carry no properties.
template <typename P>
    requires std::is_empty_v<P>
AnalyticsProperties propsOf(const P&) {
    // A case that gains its first field stops being empty, this template no longer applies, and
    // properties() fails to compile until an overload is written. A field added to a case that
    // already has an overload gives no such signal; its property is simply left out.
    return {};
}

}  // namespace

QString AnalyticsEvent::name() const {
    return std::visit([](const auto& p) { return QString::fromLatin1(nameOf(p)); }, payload_);
}

// The visit needs one return type for all cases, which is why the cases without fields return an
// empty map too.
AnalyticsProperties AnalyticsEvent::properties() const {
    return std::visit([](const auto& p) { return propsOf(p); }, payload_);
}

}  // namespace velmo
