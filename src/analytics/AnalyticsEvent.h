/*
 * Models a usage event as a value: one payload struct out of a fixed set, held in a variant. A
 * caller goes through a builder such as meetingStarted(), then reads name() and properties(),
 * which yield the event name and a map of AnalyticsValue items that toJson() converts. Choices
 * inside a payload are enums, and AnalyticsRaw ties each enum to its list of texts by position,
 * which rawValue(), fromRaw() and allCases() all rely on. A new case therefore touches the struct,
 * the variant and the name and property functions, and a new enum case touches its text list.
 */
#pragma once
// The closed catalogue of usage events. Every event the application may send is one case
// of AnalyticsEvent; the case alone decides the event name and the property keys, so the
// before-send filter can derive its allow-list from the catalogue itself.
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace velmo {

// The value of one event property.
class AnalyticsValue {
public:
    // The order has to match the alternatives of Storage below, because kind() casts the variant's
    // index straight to this enum. Moving one without the other would make ofBool() values report
    // a different kind.
    enum class Kind { Int, Double, Bool, Text };

    // A default value is the int 0, not an "absent" state. Looking up a missing key with
    // QMap::value() therefore gives something equal to ofInt(0); use contains() to tell the two
    // apart.
    AnalyticsValue() = default;
    // The index names the alternative outright, so the kind follows from the function called and
    // not from how the argument's type would convert. ofInt(1) and ofBool(true) stay different
    // values.
    static AnalyticsValue ofInt(qint64 v) { return AnalyticsValue(Storage(std::in_place_index<0>, v)); }
    static AnalyticsValue ofDouble(double v) { return AnalyticsValue(Storage(std::in_place_index<1>, v)); }
    static AnalyticsValue ofBool(bool v) { return AnalyticsValue(Storage(std::in_place_index<2>, v)); }
    static AnalyticsValue ofText(QString v) { return AnalyticsValue(Storage(std::in_place_index<3>, std::move(v))); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    qint64 toInt() const { return kind() == Kind::Int ? std::get<0>(value_) : 0; }
    double toDouble() const { return kind() == Kind::Double ? std::get<1>(value_) : 0.0; }
    bool toBool() const { return kind() == Kind::Bool && std::get<2>(value_); }
    QString toText() const { return kind() == Kind::Text ? std::get<3>(value_) : QString(); }

    // The plain value handed to the analytics client.
    QJsonValue toJson() const;
    // "int 3", "text \"hotkey\"" ... for test failure messages and logs.
    QString describe() const;

    // Compares the kind as well as the content, so ofInt(1) and ofDouble(1.0) differ. Doubles are
    // compared exactly, with no tolerance.
    bool operator==(const AnalyticsValue& other) const = default;

private:
    using Storage = std::variant<qint64, double, bool, QString>;
    // Private, so outside code picks a kind through the of… functions.
    explicit AnalyticsValue(Storage v) : value_(std::move(v)) {}
    Storage value_{std::in_place_index<0>, 0};
};

using AnalyticsProperties = QMap<QString, AnalyticsValue>;

// ---- Payload enumerations ----------------------------------------------------------
// Each lists its cases in catalogue order; AnalyticsRaw<E>::values holds the raw value
// sent for each case, in the same order.

enum class AMode { inPerson, remote };
// The cases carry no explicit numbers, here and in the enums below, because a case's number is its
// index in the text list. Inserting one in the middle means inserting its text at the same
// position.
enum class AStep { welcome, account, sources, listen, ask, meeting };
enum class ATrigger { hotkey, menu, island, main, onboarding };
enum class AEndReason { user, heardEnd, engineFailed };
enum class AOrigin { voice, typed, slack };
// Three enums describe places, one for each event that has a `place` field. Keeping them apart
// stops an error from being reported at a place that only makes sense for a card.
enum class APlace { meeting, ask, notes, sync };
enum class ACardPlace { island, main };
enum class AUpdatePlace { main, menu, settings };
enum class ACardSource { repo, github, slack, notion, linear, gdrive };
enum class ACardAction { open, editor, copyPath, copySlack };
enum class ASignOut { user, expired, deleted };
enum class ASignInWith { google, github, apple };
enum class AUnanswered { noCards, saidNoAnswer, noSource };
enum class ANotesFrom { afterMeeting, list, collected };
enum class AExport { copy, share, file };
enum class AExportPart { page, ledger, missing, questions };
enum class ASideView { todos, decisions, questions };
enum class ANamePick { typed, merge, person };
enum class AKeptBy { button, pause, ask, question };
enum class ASettingsPage { general, account, ai, connections, privacy, developer };
// The text of a setting is looked up, not derived from its name, so renaming a case here leaves
// what is sent unchanged.
enum class ASetting {
    islandAlways, meetingNotes, openAfterMeeting, autoSync, autoUpdate, loginItem, listenTo,
    meetingRetention, rememberPeople
};
// One set of values shared by all settings. The types don't tie a value to a setting:
// SettingChanged{ASetting::autoSync, ASettingValue::days30} compiles, so the caller has to pair
// them sensibly.
enum class ASettingValue { on, off, mix, system, days30, days90, year, forever };
// The value a switch sends in its setting_changed event.
inline ASettingValue switchValue(bool on) { return on ? ASettingValue::on : ASettingValue::off; }
enum class ACleared { meetings, people, searchData };
enum class AAccount { none, waiting, active, blocked };
// `down` doubles as the fallback of countedErrorKind(), so a count of "down" mixes errors that
// arrived under that word with words that were not recognised.
enum class AErrorKind { key, credit, network, busy, down, model, engine };
// Lower bounds are inclusive and upper bounds exclusive: "1k-10k" covers 1'000 to 9'999, and
// 10'000 starts the next bucket.
enum class ChunksBucket { under1k, to10k, to100k, over100k };

// Declared without a body, so an enum that has no list fails the AnalyticsEnum concept below and
// is turned away by rawValue(), fromRaw() and allCases() at compile time.
template <typename E>
struct AnalyticsRaw;

// The array's size is deduced from the strings given, and the compiler doesn't compare it with the
// enum. Each list must hold exactly one string per case, in declaration order: a missing one
// leaves the last case without a text, and two swapped ones send each other's.
#define VELMO_ANALYTICS_RAW(E, ...)                                                    \
    template <>                                                                        \
    struct AnalyticsRaw<E> {                                                           \
        static constexpr std::array values{__VA_ARGS__};                               \
    };

// These strings are what leaves the application and what fromRaw() accepts, so changing one splits
// the data between old and new spellings. They don't follow one pattern that could be computed
// from the case names: inPerson is "inperson", but heardEnd is "heard_end".
VELMO_ANALYTICS_RAW(AMode, "inperson", "remote")
VELMO_ANALYTICS_RAW(AStep, "welcome", "account", "sources", "listen", "ask", "meeting")
VELMO_ANALYTICS_RAW(ATrigger, "hotkey", "menu", "island", "main", "onboarding")
VELMO_ANALYTICS_RAW(AEndReason, "user", "heard_end", "engine_failed")
VELMO_ANALYTICS_RAW(AOrigin, "voice", "typed", "slack")
VELMO_ANALYTICS_RAW(APlace, "meeting", "ask", "notes", "sync")
VELMO_ANALYTICS_RAW(ACardPlace, "island", "main")
VELMO_ANALYTICS_RAW(AUpdatePlace, "main", "menu", "settings")
VELMO_ANALYTICS_RAW(ACardSource, "repo", "github", "slack", "notion", "linear", "gdrive")
VELMO_ANALYTICS_RAW(ACardAction, "open", "editor", "copy_path", "copy_slack")
VELMO_ANALYTICS_RAW(ASignOut, "user", "expired", "deleted")
VELMO_ANALYTICS_RAW(ASignInWith, "google", "github", "apple")
VELMO_ANALYTICS_RAW(AUnanswered, "no_cards", "said_no_answer", "no_source")
VELMO_ANALYTICS_RAW(ANotesFrom, "after_meeting", "list", "collected")
VELMO_ANALYTICS_RAW(AExport, "copy", "share", "file")
VELMO_ANALYTICS_RAW(AExportPart, "page", "ledger", "missing", "questions")
VELMO_ANALYTICS_RAW(ASideView, "todos", "decisions", "questions")
VELMO_ANALYTICS_RAW(ANamePick, "typed", "merge", "person")
VELMO_ANALYTICS_RAW(AKeptBy, "button", "pause", "ask", "question")
VELMO_ANALYTICS_RAW(ASettingsPage, "general", "account", "ai", "connections", "privacy", "developer")
VELMO_ANALYTICS_RAW(ASetting, "island_always", "meeting_notes", "open_after_meeting", "auto_sync",
                    "auto_update", "login_item", "listen_to", "meeting_retention", "remember_people")
VELMO_ANALYTICS_RAW(ASettingValue, "on", "off", "mix", "system", "30d", "90d", "1y", "forever")
VELMO_ANALYTICS_RAW(ACleared, "meetings", "people", "search_data")
VELMO_ANALYTICS_RAW(AAccount, "none", "waiting", "active", "blocked")
VELMO_ANALYTICS_RAW(AErrorKind, "key", "credit", "network", "busy", "down", "model", "engine")
VELMO_ANALYTICS_RAW(ChunksBucket, "<1k", "1k-10k", "10k-100k", "100k+")

#undef VELMO_ANALYTICS_RAW

template <typename E>
concept AnalyticsEnum = requires { AnalyticsRaw<E>::values; };

// The raw value of a case: what goes out in the event.
template <AnalyticsEnum E>
QString rawValue(E e) {
    // The case's number is the index: AEndReason::heardEnd is 1, and values[1] is "heard_end". The
    // index isn't checked, so `e` must be a declared case and not a number cast to the enum.
    return QString::fromLatin1(AnalyticsRaw<E>::values[static_cast<std::size_t>(e)]);
}

// The case whose raw value is exactly `raw` (case-sensitive), or nothing.
template <AnalyticsEnum E>
std::optional<E> fromRaw(const QString& raw) {
    const auto& values = AnalyticsRaw<E>::values;
    // The position of the match is cast back to the enum, the reverse of rawValue(): "30d" sits at
    // index 4 of the ASettingValue list, and case 4 is days30. The first match wins, so a text
    // must not appear twice in one list.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (raw == QLatin1String(values[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// Every case, in declaration order.
template <AnalyticsEnum E>
std::vector<E> allCases() {
    std::vector<E> all;
    // Counts over the text list, since the language offers no way to list an enum's cases. A case
    // without a text would be missing from the result.
    for (std::size_t i = 0; i < AnalyticsRaw<E>::values.size(); ++i)
        all.push_back(static_cast<E>(i));
    return all;
}

// The size of the search index, sorted into its bucket.
ChunksBucket chunksBucket(qint64 chunks);

// The kind an error shown is counted as, from the engine's word for it (`kind`), the same on
// every road (a meeting's, a question's, a sync's): a request a certificate or a proxy
// stopped, or whose host no name server knows, is the network's; one of the seven kinds is
// itself; anything else (a service's own status, a page in its place, what cannot be read,
// a word unknown) is the service's, "down".
AErrorKind countedErrorKind(const QString& kind);

// ---- The events ----------------------------------------------------------------------

class AnalyticsEvent {
public:
    // One payload type per case, in catalogue order.
    struct AppOpened { bool firstLaunch; bool loginItem; bool operator==(const AppOpened&) const = default; };
    // AppUpdated and UpdateReady are the cases with free text in them. The others hold just flags,
    // numbers and enum cases, so their possible values are limited by type.
    struct AppUpdated { QString from; QString to; bool operator==(const AppUpdated&) const = default; };
    struct OnboardingStepCompleted { AStep step; bool skipped; bool operator==(const OnboardingStepCompleted&) const = default; };
    struct OnboardingFinished { qint64 skippedCount; bool practiced; bool operator==(const OnboardingFinished&) const = default; };
    // A case without fields still needs its own type, since the type is what selects the name. Two
    // events of such a case are equal.
    struct OnboardingRestarted { bool operator==(const OnboardingRestarted&) const = default; };
    struct SignedIn { AAccount status; ASignInWith with; bool operator==(const SignedIn&) const = default; };
    struct SignedOut { ASignOut reason; bool operator==(const SignedOut&) const = default; };
    struct GithubConnected { bool operator==(const GithubConnected&) const = default; };
    struct NotionConnected { bool operator==(const NotionConnected&) const = default; };
    struct LinearConnected { bool operator==(const LinearConnected&) const = default; };
    struct GdriveConnected { bool operator==(const GdriveConnected&) const = default; };
    struct SyncStarted { bool first; bool privateRepo; bool operator==(const SyncStarted&) const = default; };
    // Holds the bucket and not the count, so the exact size is gone before the event exists. The
    // caller runs chunksBucket() first.
    struct IndexReady { bool first; ChunksBucket chunks; qint64 seconds; bool operator==(const IndexReady&) const = default; };
    struct ModelDownloaded { bool resumed; qint64 seconds; bool operator==(const ModelDownloaded&) const = default; };
    struct MeetingStarted {
        AMode mode; ATrigger trigger; bool practice; bool sample; bool hasSource;
        bool operator==(const MeetingStarted&) const = default;
    };
    // `minutes` is kept unrounded here; properties() rounds it through roundMinutes(). The fields
    // have no default values, in this struct as in the others, so one built by hand needs braces
    // to avoid indeterminate numbers.
    struct MeetingEnded {
        AMode mode; bool practice; double minutes; qint64 utterances; qint64 questions; qint64 answered;
        qint64 unanswered; qint64 cards; qint64 speakers; qint64 namedSpeakers; AEndReason reason;
        bool operator==(const MeetingEnded&) const = default;
    };
    struct MeetingEndHeard { bool operator==(const MeetingEndHeard&) const = default; };
    struct MeetingEndKept { AKeptBy by; bool operator==(const MeetingEndKept&) const = default; };
    struct AskSubmitted { bool inMeeting; bool sample; bool operator==(const AskSubmitted&) const = default; };
    // `cards` and the six counts per source are independent fields, and nothing here checks that
    // they add up.
    struct AnswerShown {
        AOrigin origin; qint64 cards; qint64 repo; qint64 github; qint64 slack; qint64 notion; qint64 linear;
        qint64 gdrive; bool lowConfidence; bool hasAnswerLine; bool practice;
        bool operator==(const AnswerShown&) const = default;
    };
    struct QuestionUnanswered {
        AOrigin origin; AUnanswered reason; bool practice;
        bool operator==(const QuestionUnanswered&) const = default;
    };
    struct CardOpened {
        ACardSource source; ACardAction action; ACardPlace place;
        bool operator==(const CardOpened&) const = default;
    };
    struct ErrorShown { AErrorKind kind; APlace place; bool operator==(const ErrorShown&) const = default; };
    struct MeetingNotesOpened { ANotesFrom from; bool hasLedger; bool operator==(const MeetingNotesOpened&) const = default; };
    struct UpdateReady { QString to; bool operator==(const UpdateReady&) const = default; };
    struct UpdateRestartClicked { AUpdatePlace place; bool operator==(const UpdateRestartClicked&) const = default; };
    struct UpdateFailed { bool operator==(const UpdateFailed&) const = default; };
    struct SettingsOpened { ASettingsPage page; bool operator==(const SettingsOpened&) const = default; };
    struct SettingChanged { ASetting setting; ASettingValue value; bool operator==(const SettingChanged&) const = default; };
    struct DataCleared { ACleared what; bool operator==(const DataCleared&) const = default; };
    struct NotesExported { AExport how; AExportPart part; bool operator==(const NotesExported&) const = default; };
    struct NotesRewritten { bool operator==(const NotesRewritten&) const = default; };
    struct CollectedOpened { ASideView view; qint64 count; bool operator==(const CollectedOpened&) const = default; };
    struct TodoChecked { bool done; bool operator==(const TodoChecked&) const = default; };
    struct MeetingPinned { bool on; bool operator==(const MeetingPinned&) const = default; };
    struct MeetingRenamed { bool operator==(const MeetingRenamed&) const = default; };
    struct MeetingDeleted { bool operator==(const MeetingDeleted&) const = default; };
    struct SpeakerNamed { ANamePick pick; bool lineOnly; bool live; bool operator==(const SpeakerNamed&) const = default; };
    struct TextSizeChanged { qint64 percent; bool operator==(const TextSizeChanged&) const = default; };

    using Payload = std::variant<
        AppOpened, AppUpdated, OnboardingStepCompleted, OnboardingFinished, OnboardingRestarted, SignedIn,
        SignedOut, GithubConnected, NotionConnected, LinearConnected, GdriveConnected, SyncStarted, IndexReady,
        ModelDownloaded, MeetingStarted, MeetingEnded, MeetingEndHeard, MeetingEndKept, AskSubmitted,
        AnswerShown, QuestionUnanswered, CardOpened, ErrorShown, MeetingNotesOpened, UpdateReady,
        UpdateRestartClicked, UpdateFailed, SettingsOpened, SettingChanged, DataCleared, NotesExported,
        NotesRewritten, CollectedOpened, TodoChecked, MeetingPinned, MeetingRenamed, MeetingDeleted,
        SpeakerNamed, TextSizeChanged>;
    // Taken from the variant, so it follows when a case is added; it is 39 for the list above.
    static constexpr std::size_t caseCount = std::variant_size_v<Payload>;

    // Deliberately not explicit: the builders below return a bare payload and rely on this
    // conversion. The constraint limits it to types the variant can be built from, so passing a
    // string or a number fails at the call.
    template <typename P>
        requires std::is_constructible_v<Payload, P>
    AnalyticsEvent(P payload) : payload_(std::move(payload)) {}

    // Builders named after the cases.
    static AnalyticsEvent appOpened(bool firstLaunch, bool loginItem) { return AppOpened{firstLaunch, loginItem}; }
    static AnalyticsEvent appUpdated(QString from, QString to) { return AppUpdated{std::move(from), std::move(to)}; }
    static AnalyticsEvent onboardingStepCompleted(AStep step, bool skipped) { return OnboardingStepCompleted{step, skipped}; }
    static AnalyticsEvent onboardingFinished(qint64 skippedCount, bool practiced) { return OnboardingFinished{skippedCount, practiced}; }
    static AnalyticsEvent onboardingRestarted() { return OnboardingRestarted{}; }
    static AnalyticsEvent signedIn(AAccount status, ASignInWith with) { return SignedIn{status, with}; }
    static AnalyticsEvent signedOut(ASignOut reason) { return SignedOut{reason}; }
    static AnalyticsEvent githubConnected() { return GithubConnected{}; }
    static AnalyticsEvent notionConnected() { return NotionConnected{}; }
    static AnalyticsEvent linearConnected() { return LinearConnected{}; }
    static AnalyticsEvent gdriveConnected() { return GdriveConnected{}; }
    static AnalyticsEvent syncStarted(bool first, bool privateRepo) { return SyncStarted{first, privateRepo}; }
    // indexReady(true, chunksBucket(12'500), 42) ends up as first = true, chunks_bucket =
    // "10k-100k" and seconds = 42.
    static AnalyticsEvent indexReady(bool first, ChunksBucket chunks, qint64 seconds) { return IndexReady{first, chunks, seconds}; }
    static AnalyticsEvent modelDownloaded(bool resumed, qint64 seconds) { return ModelDownloaded{resumed, seconds}; }
    static AnalyticsEvent meetingStarted(AMode mode, ATrigger trigger, bool practice, bool sample, bool hasSource) {
        return MeetingStarted{mode, trigger, practice, sample, hasSource};
    }
    // The arguments are positional and seven neighbours share the type qint64, so swapping two of
    // them compiles without complaint. Keep the order of the parameters, the struct's fields and
    // the braces below the same.
    static AnalyticsEvent meetingEnded(AMode mode, bool practice, double minutes, qint64 utterances, qint64 questions,
                                       qint64 answered, qint64 unanswered, qint64 cards, qint64 speakers,
                                       qint64 namedSpeakers, AEndReason reason) {
        return MeetingEnded{mode, practice, minutes, utterances, questions, answered, unanswered, cards, speakers,
                            namedSpeakers, reason};
    }
    static AnalyticsEvent meetingEndHeard() { return MeetingEndHeard{}; }
    static AnalyticsEvent meetingEndKept(AKeptBy by) { return MeetingEndKept{by}; }
    static AnalyticsEvent askSubmitted(bool inMeeting, bool sample) { return AskSubmitted{inMeeting, sample}; }
    // Seven counts in a row, then three flags: the compiler can't catch a swapped pair here
    // either, so check calls against the field order of AnswerShown.
    static AnalyticsEvent answerShown(AOrigin origin, qint64 cards, qint64 repo, qint64 github, qint64 slack,
                                      qint64 notion, qint64 linear, qint64 gdrive, bool lowConfidence,
                                      bool hasAnswerLine, bool practice) {
        return AnswerShown{origin, cards, repo, github, slack, notion, linear, gdrive, lowConfidence, hasAnswerLine,
                           practice};
    }
    static AnalyticsEvent questionUnanswered(AOrigin origin, AUnanswered reason, bool practice) {
        return QuestionUnanswered{origin, reason, practice};
    }
    static AnalyticsEvent cardOpened(ACardSource source, ACardAction action, ACardPlace place) {
        return CardOpened{source, action, place};
    }
    // An error word from the engine goes through countedErrorKind() first: "unresolved" shown at
    // APlace::sync gives error_kind = "network" and place = "sync".
    static AnalyticsEvent errorShown(AErrorKind kind, APlace place) { return ErrorShown{kind, place}; }
    static AnalyticsEvent meetingNotesOpened(ANotesFrom from, bool hasLedger) { return MeetingNotesOpened{from, hasLedger}; }
    static AnalyticsEvent updateReady(QString to) { return UpdateReady{std::move(to)}; }
    static AnalyticsEvent updateRestartClicked(AUpdatePlace place) { return UpdateRestartClicked{place}; }
    static AnalyticsEvent updateFailed() { return UpdateFailed{}; }
    static AnalyticsEvent settingsOpened(ASettingsPage page) { return SettingsOpened{page}; }
    // For a switch, switchValue() supplies the value: turning autoSync off gives setting =
    // "auto_sync" and value = "off".
    static AnalyticsEvent settingChanged(ASetting setting, ASettingValue value) { return SettingChanged{setting, value}; }
    static AnalyticsEvent dataCleared(ACleared what) { return DataCleared{what}; }
    static AnalyticsEvent notesExported(AExport how, AExportPart part) { return NotesExported{how, part}; }
    static AnalyticsEvent notesRewritten() { return NotesRewritten{}; }
    static AnalyticsEvent collectedOpened(ASideView view, qint64 count) { return CollectedOpened{view, count}; }
    static AnalyticsEvent todoChecked(bool done) { return TodoChecked{done}; }
    static AnalyticsEvent meetingPinned(bool on) { return MeetingPinned{on}; }
    static AnalyticsEvent meetingRenamed() { return MeetingRenamed{}; }
    static AnalyticsEvent meetingDeleted() { return MeetingDeleted{}; }
    static AnalyticsEvent speakerNamed(ANamePick pick, bool lineOnly, bool live) { return SpeakerNamed{pick, lineOnly, live}; }
    static AnalyticsEvent textSizeChanged(qint64 percent) { return TextSizeChanged{percent}; }

    // The event name of the case.
    QString name() const;
    // The payload under its property keys, built anew on every call.
    AnalyticsProperties properties() const;

    // Returns a reference into this event, valid while the event lives. Don't keep it from a
    // temporary such as the result of a builder.
    const Payload& payload() const { return payload_; }
    // The position of the case in the catalogue (0 .. caseCount - 1).
    std::size_t caseIndex() const { return payload_.index(); }
    // Gives null when the event holds another case, so test the pointer before using it. It points
    // into the event and must not outlive it. A type that isn't one of the cases fails to compile.
    template <typename P>
    const P* as() const { return std::get_if<P>(&payload_); }

    // Equal means the same case with equal fields. That is stricter than equal properties:
    // meetings of 12.31 and 12.34 minutes differ here although both send 12.3.
    bool operator==(const AnalyticsEvent& other) const = default;

    // "minutes" goes out with one decimal, halves away from zero.
    static double roundMinutes(double minutes);

private:
    // The whole state of an event. Its index gives the position in the catalogue, so reordering
    // the variant's list changes caseIndex() but not the names or keys.
    Payload payload_;
};

}  // namespace velmo
