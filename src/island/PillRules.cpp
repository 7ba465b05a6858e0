/*
 * Maps one snapshot to what the pill shows and does, mostly through ordered tests in which the
 * first match wins, so moving a test changes the result. The mood, the content and the warning
 * each have their own order and can disagree on purpose: a current block sets the eyes even while
 * the capsule shows the ask field. The texts and the dot share warning(), which keeps them in
 * step. No state is held here.
 */
#include "island/PillRules.h"

#include <algorithm>

#include "design/Theme.h"
#include "meeting/MeetingRules.h"

namespace velmo::pill {

namespace {

// Finding and failed phases are settled first. Any other block must be shown, have cards, not be a
// fallback and not say there is no answer, or it ends as unsure; one that passes is thinking until
// answerDone turns it happy.
EyeMood blockMood(const MeetingBlock& b) {
    if (b.phase.isFinding())
        return b.cards.isEmpty() ? EyeMood::heard : EyeMood::thinking;
    if (b.phase.isFailed())
        return EyeMood::failed;
    if (b.shown && !b.cards.isEmpty() && !b.fallback && !meeting::saysNoAnswer(b.answer))
        return b.answerDone ? EyeMood::happy : EyeMood::thinking;
    return EyeMood::unsure;
}

}  // namespace

EyeMood mood(const IslandSnapshot& s) {
    if (s.asking && !s.current)
        return EyeMood::listening;
    if (s.current)
        return blockMood(*s.current);
    // The countdown outranks trouble and the microphone note, so neither changes the eyes while
    // the meeting closes.
    if (s.closingAt)
        return EyeMood::heard;
    if (s.trouble)
        return EyeMood::failed;
    if (s.micNote)
        return EyeMood::paused;
    switch (s.state.which) {
    case MeetingState::Case::idle: return EyeMood::asleep;
    case MeetingState::Case::starting: return EyeMood::starting;
    case MeetingState::Case::listening: return EyeMood::listening;
    case MeetingState::Case::paused: return EyeMood::paused;
    case MeetingState::Case::failed: return EyeMood::failed;
    }
    return EyeMood::asleep;
}

EyeTint tint(EyeMood m) { return m == EyeMood::failed ? EyeTint::error : EyeTint::warm; }

Content content(const IslandSnapshot& s) {
    if (s.asking)
        return Content::ask;
    if (s.closingAt)
        return Content::closing;
    // Tested before the meeting's state, so a block stays on show after a failure.
    if (s.current)
        return Content::block;
    if (s.state.isFailed())
        return Content::failed;
    if (s.isRunning())
        return Content::running;
    return Content::start;
}

QString contentName(Content c) {
    switch (c) {
    case Content::ask: return QStringLiteral("ask");
    case Content::closing: return QStringLiteral("closing");
    case Content::block: return QStringLiteral("block");
    case Content::failed: return QStringLiteral("failed");
    case Content::running: return QStringLiteral("running");
    case Content::start: return QStringLiteral("start");
    }
    return {};
}

QString origin(const MeetingBlock::Origin& o) {
    switch (o.which) {
    case MeetingBlock::Origin::Case::voice: return QStringLiteral("방금 들은 질문");
    case MeetingBlock::Origin::Case::slack: return o.channel + QStringLiteral(" · ") + o.author;
    case MeetingBlock::Origin::Case::typed: return QStringLiteral("직접 물었어요");
    }
    return {};
}

Tap tap(const IslandSnapshot& s) {
    const std::optional<QString> id = s.current ? std::optional<QString>(s.current->id) : std::nullopt;
    if (s.asking || s.closingAt)
        return {};
    // A running meeting without a block passes this test and opens the main window with an empty
    // block id.
    if (!id && !s.isRunning())
        return {Tap::Kind::chooser, std::nullopt};
    return {Tap::Kind::openMain, id};
}

QString startText(const IslandSnapshot& s) { return s.startWait.value_or(QStringLiteral("회의 시작")); }

std::optional<QString> warning(const IslandSnapshot& s) {
    if (s.trouble)
        return s.trouble;
    if (s.callNote)
        return s.callNote;
    return s.micNote;
}

// Tests the notes in the same order as warning(), so that the help matches the text on show; the
// two orders must change together.
QString warningHelp(const IslandSnapshot& s) {
    if (s.trouble)
        return QStringLiteral("계속 듣고 있어요. 다시 되면 이 줄이 사라져요.");
    if (s.callNote)
        return QStringLiteral("상대 말이 안 들리면 설정 → 일반의 처음 안내 다시 보기에서 회의 앱 소리를 확인해 주세요.");
    if (!s.micNote)
        return {};
    if (s.mode == MeetingMode::inPerson)
        return QStringLiteral("마이크나 이어폰을 연결하면 이어서 들어요.");
    return QStringLiteral("마이크나 이어폰을 연결하면 내 목소리도 들어요.");
}

QString statusText(const IslandSnapshot& s) {
    if (const auto w = warning(s))
        return *w;
    if (s.state.isPaused())
        return QStringLiteral("일시정지");
    // Paused and starting come before the meeting's kind, which therefore shows only when neither
    // holds.
    if (s.state.isStarting())
        return QStringLiteral("준비 중");
    if (s.mode == MeetingMode::remote)
        return QStringLiteral("원격");
    if (s.mode == MeetingMode::inPerson)
        return QStringLiteral("대면");
    return {};
}

QColor dotColor(const IslandSnapshot& s) {
    if (warning(s))
        return Theme::warn();
    return s.state.isListening() ? Theme::live() : Theme::ink4();
}

double dotScale(const IslandSnapshot& s) {
    // A level of 0.4 gives a scale of 1.2, and a level of 1 gives 1.5.
    if (s.state.isListening() && !warning(s))
        return 1.0 + 0.5 * static_cast<double>(s.level);
    return 1.0;
}

QString elapsed(const QDateTime& from, const QDateTime& to) {
    // Whole division drops part seconds: 125900 ms become 125 seconds, shown as 2:05.
    const qint64 seconds = std::max<qint64>(from.msecsTo(to) / 1000, 0);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

double rowGrowth(double pillWidth, std::optional<double> kept, double openRoom) {
    if (!kept)
        return 0;
    // With a kept width of 200 and 40 for the open button, a pill of 300 overshoots by 300 + 40 -
    // 200 - 112 = 28; a pill of 250 gives -22 and adds nothing.
    return std::max(0.0, pillWidth + openRoom - *kept - rowInset);
}

}  // namespace velmo::pill
