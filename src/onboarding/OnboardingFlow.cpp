/*
 * Pure decisions over the progress and facts passed in. visible() filters the full list of steps
 * through shows(), previous() and next() search that filtered list, and resume() falls back on
 * next() when the saved step is hidden. leftovers() works apart from the steps: it collects the
 * open tasks in the order they are shown and takes the dismissed ones out last.
 */
#include "onboarding/OnboardingFlow.h"

namespace velmo::OnboardingFlow {

bool shows(OnboardingStep step, const OnboardingFacts& facts) {
    switch (step) {
    case OnboardingStep::ask:
    case OnboardingStep::meeting: return facts.practicePossible;
    case OnboardingStep::account: return facts.accountStepShown;
    default: return true;
    }
}

QList<OnboardingStep> visible(const OnboardingFacts& facts) {
    QList<OnboardingStep> out;
    for (OnboardingStep s : OnboardingSteps::all())
        if (shows(s, facts))
            out.append(s);
    return out;
}

std::optional<OnboardingStep> previous(OnboardingStep step, const OnboardingFacts& facts) {
    std::optional<OnboardingStep> last;
    // Runs through the whole list and keeps the latest match, so the nearest earlier step is
    // returned only while the steps are listed in ascending order.
    for (OnboardingStep s : visible(facts))
        if (s < step)
            last = s;
    return last;
}

OnboardingStep next(OnboardingStep step, const OnboardingFacts& facts) {
    for (OnboardingStep s : visible(facts))
        if (s > step)
            return s;
    // Also the answer for done itself when nothing comes after it, so going forward from the end
    // stays at the end.
    return OnboardingStep::done;
}

OnboardingStep resume(const OnboardingProgress& progress, const OnboardingFacts& facts) {
    if (progress.finished)
        return OnboardingStep::done;
    if (shows(progress.step, facts))
        return progress.step;
    // Hidden steps are passed going forward, not back: a progress saved at ask, with practice no
    // longer possible, moves on to a later visible step.
    return next(progress.step, facts);
}

QList<OnboardingLeftover> leftovers(const OnboardingProgress& progress, const OnboardingFacts& facts) {
    using K = OnboardingLeftover::Kind;
    QList<OnboardingLeftover> out;
    // At most one of the two: while sign-in is on offer and not done, its task stands in for the
    // key's.
    if (facts.accountStepShown && facts.signInOffered && !facts.signedIn)
        out.append(OnboardingLeftover::of(K::signIn));
    else if (facts.aiKeyMissing)
        out.append(OnboardingLeftover::aiKey(facts.aiKeyRefused, facts.aiKeyAddress, facts.aiKeyCredit));
    // A missing device is worth a task only once the permission is there, so the two microphone
    // tasks never appear together.
    if (!facts.micAuthorized)
        out.append(OnboardingLeftover::of(K::mic));
    else if (!facts.micConnected)
        out.append(OnboardingLeftover::of(K::connectMic));
    // With a source connected, only the tools the user asked to hear about become tasks; without
    // one, a single general task replaces them.
    if (facts.connectedSource) {
        const auto& notify = progress.notify;
        if (!facts.notionConnected && notify.contains(QStringLiteral("notion")))
            out.append(OnboardingLeftover::of(K::connectNotion));
        if (!facts.linearConnected && notify.contains(QStringLiteral("linear")))
            out.append(OnboardingLeftover::of(K::connectLinear));
        if (!facts.gdriveConnected && notify.contains(QStringLiteral("drive")))
            out.append(OnboardingLeftover::of(K::connectDrive));
    } else {
        out.append(OnboardingLeftover::of(K::connectSource));
    }
    if (facts.callAudio != CallAudioState::granted)
        out.append(OnboardingLeftover::of(K::callAudio));
    // A wish to hear about a source still to come (slack, in an earlier saved progress)
    // leaves no task: this build has nobody to tell anyone later.
    if (progress.dismissed) {
        const QSet<QString>& hidden = *progress.dismissed;
        // Matched by identifier, so a hidden task stays hidden on later calls for as long as its
        // identifier is in the set.
        out.removeIf([&](const OnboardingLeftover& l) { return hidden.contains(l.identifier()); });
    }
    return out;
}

}  // namespace velmo::OnboardingFlow
