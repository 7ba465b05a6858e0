/*
 * Turns a practice step's outcome, the AI key's state and the meeting's state into what the page
 * shows: texts, marks, mood and whether the user may go on. The typed functions hold the
 * decisions, and the forms ending in "For" translate names to enums, call them and translate back.
 * shown() comes first in the chain: its result is what the mood, status, row mark and play label
 * are meant to be given. Nothing is stored here, so the caller keeps the recorded outcome and
 * passes it in.
 */
#include "onboarding/PracticeStepRules.h"

#include "design/KeyText.h"

namespace velmo {

namespace {

using Practice = PracticeStepRules::Practice;

// `near` counts as a success here, so it lets the user go on and marks the row as done, although
// mood() still gives it the unsure look.
bool success(Practice p) { return p == Practice::answered || p == Practice::near; }

}  // namespace

// A new success replaces the recorded one, so `near` after a recorded `answered` shows `near`.
// Otherwise the recorded outcome wins, also while a later try is still `finding`; with none
// recorded, the latest shows as it is.
Practice PracticeStepRules::shown(Practice latest, const std::optional<Practice>& practiced) {
    if (success(latest))
        return latest;
    return practiced.value_or(latest);
}

EyeMood PracticeStepRules::mood(Practice shown) {
    switch (shown) {
    case Practice::waiting: return EyeMood::listening;
    case Practice::finding: return EyeMood::thinking;
    case Practice::answered: return EyeMood::happy;
    case Practice::near:
    case Practice::missed: break;
    }
    return EyeMood::unsure;
}

// A miss does not hold the user back; `waiting` and `finding` do, unless the key is known to be
// missing. A key state not known yet counts as not missing.
bool PracticeStepRules::canGoOn(Practice shown, const std::optional<bool>& aiKeyMissing) {
    return success(shown) || shown == Practice::missed || aiKeyMissing.value_or(false);
}

// While it is not known whether the sample is ready, no note shows.
bool PracticeStepRules::noteShown(bool connectedSource, const std::optional<bool>& sampleReady) {
    return !connectedSource && sampleReady.value_or(false);
}

QString PracticeStepRules::sampleNote(bool firstSync) {
    return firstSync ? QStringLiteral("준비하는 동안 예시 결제 서비스로 보여 드려요.")
                     : QStringLiteral("연결한 곳이 없어서 예시 결제 서비스로 보여 드려요.");
}

QString PracticeStepRules::sourceNote(bool connectedSource, bool sampleNoteShown, bool aiKeyMissing) {
    if (!connectedSource || sampleNoteShown || aiKeyMissing)
        return {};
    // The answer is prepared as soon as the examples of the user's sources are there (on the
    // first practice step, or as a first sync ends), not as each step opens.
    return QStringLiteral("예시 질문은 연결한 곳에서 골랐어요. 들려줄 질문의 답을 미리 준비하려고, 예시 질문이 "
                          "정해지면 누르기 전에 그 질문과 내 문서에서 찾은 부분을 AI 서비스로 보내요.");
}

QString PracticeStepRules::waitingText(bool syncRunning) {
    return syncRunning ? QStringLiteral("검색 준비가 끝나면 질문을 보여 드릴게요")
                       : QStringLiteral("물어볼 질문을 고르고 있어요");
}

// Each result is filled in field order: spinner, symbol, tone, text. A step other than `meeting`
// gets the wording of the question step. `meetingRunning` matters only while waiting; from
// `finding` on, the outcome decides the line.
PracticeStatus PracticeStepRules::status(OnboardingStep step, Practice shown, bool meetingRunning) {
    const bool ask = step != OnboardingStep::meeting;
    switch (shown) {
    case Practice::waiting:
        if (meetingRunning)
            return {true, {}, {}, QStringLiteral("Velmo가 회의를 듣고 있어요")};
        return {};
    case Practice::finding:
        return {true, {}, {},
                ask ? QStringLiteral("답을 찾고 있어요") : QStringLiteral("질문을 들었어요. 답을 찾고 있어요")};
    case Practice::answered:
        if (ask)
            return {false, {}, {}, QStringLiteral("카드를 누르면 답이 적힌 곳이 열려요.")};
        return {false, QStringLiteral("checkmark.circle.fill"), QStringLiteral("live"),
                QStringLiteral("회의를 멈추지 않아도 답이 떠요.")};
    case Practice::near:
        return {false, QStringLiteral("checkmark.circle.fill"), QStringLiteral("live"),
                QStringLiteral("확실한 답을 못 찾아서 가장 가까운 곳을 띄웠어요.")};
    // `missed` leaves the switch for the return below, which also gives the function a result on
    // every path.
    case Practice::missed: break;
    }
    return {false, QStringLiteral("questionmark.circle"), QStringLiteral("ink3"),
            ask ? QStringLiteral("답을 못 찾았어요. 다른 질문을 눌러 보세요.")
                : QStringLiteral("답을 못 찾았어요. 다시 들어 볼까요?")};
}

// An unpicked row keeps its arrow whatever the outcome, so the outcome marks just the row the user
// pressed. A picked row shows the arrow too while the outcome is still `waiting`.
PracticeStepRules::RowMark PracticeStepRules::rowMark(bool picked, Practice shown) {
    if (!picked)
        return RowMark::arrow;
    switch (shown) {
    case Practice::finding: return RowMark::spinner;
    case Practice::answered:
    case Practice::near: return RowMark::done;
    case Practice::missed: return RowMark::question;
    case Practice::waiting: break;
    }
    return RowMark::arrow;
}

// A running meeting or speech comes before the outcome, so a replay after a success reads as
// listening until both have ended.
QString PracticeStepRules::playLabel(bool meetingRunning, bool speaking, Practice shown) {
    if (meetingRunning || speaking)
        return QStringLiteral("듣는 중");
    return success(shown) ? QStringLiteral("다시 듣기") : QStringLiteral("들려주기");
}

// The key state is part of the text, so a key that stops being missing changes it: "A?|true"
// becomes "A?|false". Not known and present both give "false", so learning that the key is there
// changes nothing.
QString PracticeStepRules::meetingKey(const std::optional<QString>& spoken, const std::optional<bool>& aiKeyMissing) {
    return spoken.value_or(QString()) + u'|' +
           (aiKeyMissing.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"));
}

QString PracticeStepRules::keycap(OnboardingStep step) {
    return step == OnboardingStep::meeting ? KeyText::meeting() : KeyText::ask();
}

QString PracticeStepRules::hint(OnboardingStep step) {
    return step == OnboardingStep::meeting ? QStringLiteral("회의 시작 · 끝내기") : QStringLiteral("직접 묻기");
}

QString PracticeStepRules::title(OnboardingStep step) {
    return step == OnboardingStep::meeting ? QStringLiteral("누가 물어도 답해요") : QStringLiteral("직접 물어보세요");
}

// `signInOffered` and `address` count only while the key is missing. When both are set the sign-in
// wording wins, because the address wording requires that no sign-in is offered.
QString PracticeStepRules::subtitle(OnboardingStep step, bool aiKeyMissing, bool signInOffered, bool address) {
    const bool meeting = step == OnboardingStep::meeting;
    if (!aiKeyMissing)
        return meeting ? QStringLiteral("들려주기를 누르면 Velmo가 듣고 답해요.")
                       : QStringLiteral("하나를 눌러 보세요. 화면 위 Velmo에 답이 떠요.");
    // No key mends an address that cannot carry one.
    if (address && !signInOffered)
        return meeting ? QStringLiteral("AI 서비스 주소를 고치면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.")
                       : QStringLiteral("AI 서비스 주소를 고치면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.");
    // With an account server the key comes with the sign-in, or once the account is approved.
    if (signInOffered)
        return meeting ? QStringLiteral("AI를 쓸 수 있게 되면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.")
                       : QStringLiteral("AI를 쓸 수 있게 되면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.");
    return meeting ? QStringLiteral("AI 키를 저장하면 예시 대화를 들려주고 Velmo가 답하는 걸 볼 수 있어요.")
                   : QStringLiteral("AI 키를 저장하면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.");
}

// Compares against the model's own names, so the two cannot drift apart. A new outcome has to be
// added to this list as well; until then its name gives no value, which practice() turns into
// `waiting`.
std::optional<Practice> PracticeStepRules::practiceNamed(const QString& name) {
    for (Practice p : {Practice::waiting, Practice::finding, Practice::answered, Practice::near, Practice::missed}) {
        if (OnboardingModel::practiceName(p) == name)
            return p;
    }
    return std::nullopt;
}

QString PracticeStepRules::rowMarkName(RowMark mark) {
    switch (mark) {
    case RowMark::spinner: return QStringLiteral("spinner");
    case RowMark::done: return QStringLiteral("done");
    case RowMark::question: return QStringLiteral("question");
    case RowMark::arrow: break;
    }
    return QStringLiteral("arrow");
}

// Any other text means not known yet, which the callers here treat as not missing.
std::optional<bool> PracticeStepRules::aiKeyMissing(const QString& aiKey) {
    if (aiKey == QLatin1String("missing"))
        return true;
    if (aiKey == QLatin1String("ok"))
        return false;
    return std::nullopt;
}

OnboardingStep PracticeStepRules::stepOf(const QString& step) {
    return step == QLatin1String("meeting") ? OnboardingStep::meeting : OnboardingStep::ask;
}

// The two names are read differently: an unknown `latest` becomes `waiting`, while an unknown
// `practiced` means nothing is recorded. So "missed" with "answered" recorded gives "answered".
QString PracticeStepRules::shownFor(const QString& latest, const QString& practiced) {
    return OnboardingModel::practiceName(shown(practice(latest), practiceNamed(practiced)));
}

QString PracticeStepRules::moodFor(const QString& s) { return eyeMoodName(mood(practice(s))); }

bool PracticeStepRules::canGoOnFor(const QString& s, const QString& aiKey) {
    return canGoOn(practice(s), aiKeyMissing(aiKey));
}

// The keys are what the QML side reads by name, so renaming one here needs the same change there.
QVariantMap PracticeStatus::toMap() const {
    return {{QStringLiteral("spinner"), spinner},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("text"), text}};
}

QVariantMap PracticeStepRules::statusFor(const QString& step, const QString& s, bool meetingRunning) {
    return status(stepOf(step), practice(s), meetingRunning).toMap();
}

QString PracticeStepRules::rowMarkFor(bool picked, const QString& s) { return rowMarkName(rowMark(picked, practice(s))); }

QString PracticeStepRules::playLabelFor(bool meetingRunning, bool speaking, const QString& s) {
    return playLabel(meetingRunning, speaking, practice(s));
}

QString PracticeStepRules::meetingKeyFor(const QString& spoken, const QString& aiKey) {
    // An empty text stands for no spoken line; with the key "ok" the result is "|false".
    return meetingKey(spoken.isEmpty() ? std::nullopt : std::optional(spoken), aiKeyMissing(aiKey));
}

// A change from "missed" to "answered" is recorded, and so is one from "answered" to "near"; the
// same success twice is not. Unknown names count as `waiting` on both sides.
bool PracticeStepRules::recordsFor(const QString& before, const QString& after) {
    return records(practice(before), practice(after));
}

}  // namespace velmo
