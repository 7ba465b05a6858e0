#include "app/ShellRules.h"

namespace velmo::ShellRules {

std::optional<QString> restartBlocker(const RestartFacts& facts) {
    if (facts.meetingRunning)
        return QStringLiteral("회의가 끝난 뒤에 다시 띄울 수 있어요.");
    if (facts.syncStepRunning)
        return QStringLiteral("동기화가 끝난 뒤에 다시 띄울 수 있어요.");
    if (facts.notesWaiting)
        return QStringLiteral("요약을 다 쓴 뒤에 다시 띄울 수 있어요.");
    if (facts.engineStarting)
        return QStringLiteral("검색 엔진이 뜨는 중이에요.");
    return std::nullopt;
}

MainTarget openMainTarget(const std::optional<QString>& question, const QHash<QString, QString>& meetingOf,
                          const std::optional<QString>& liveMeeting) {
    if (question) {
        const auto it = meetingOf.constFind(*question);
        if (it != meetingOf.constEnd())
            return {*it, question};
    }
    return {liveMeeting, question};
}

LeftoverFix fixFor(OnboardingLeftover leftover) {
    using K = LeftoverFix::Kind;
    switch (leftover) {
    case OnboardingLeftover::mic:
        return {K::turnOnMic, {}};
    case OnboardingLeftover::connectSource:
    case OnboardingLeftover::connectNotion:
    case OnboardingLeftover::connectLinear:
    case OnboardingLeftover::connectDrive:
        return {K::showStep, QStringLiteral("sources")};
    case OnboardingLeftover::signIn:
        return {K::showStep, QStringLiteral("account")};
    case OnboardingLeftover::callAudio:
        return {K::showStep, QStringLiteral("listen")};
    case OnboardingLeftover::connectMic:
    case OnboardingLeftover::notify:
        break;
    }
    return {};
}

QString attendeeNotice() {
    // No desktop here can keep a window out of screen sharing, so the notice makes no
    // such promise.
    return QStringLiteral(
        "Velmo가 이 회의를 듣고 있어요. 말소리를 받아써서, 질문이 나오면 사내 코드·문서에서 답이 적힌 곳을 찾아 제 화면에 띄워요.");
}

}  // namespace velmo::ShellRules
