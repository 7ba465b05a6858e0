/*
 * Maps each kind of setup task to its text identifier and back. nameOf() is the one table of
 * names, and the reverse lookup walks kinds() and compares against it. A new kind therefore has to
 * go into the enum, the switch and the list; left out of the list, its identifier would be written
 * but not recognised when read.
 */
#include "meetingpage/window/OnboardingLeftover.h"

namespace velmo {

namespace {

QString nameOf(OnboardingLeftover::Kind kind) {
    using K = OnboardingLeftover::Kind;
    switch (kind) {
    case K::notify: return QStringLiteral("notify");
    case K::mic: return QStringLiteral("mic");
    case K::connectMic: return QStringLiteral("connectMic");
    case K::connectSource: return QStringLiteral("connectSource");
    case K::connectNotion: return QStringLiteral("connectNotion");
    case K::connectLinear: return QStringLiteral("connectLinear");
    case K::connectDrive: return QStringLiteral("connectDrive");
    case K::signIn: return QStringLiteral("signIn");
    case K::callAudio: return QStringLiteral("callAudio");
    case K::aiKey: return QStringLiteral("aiKey");
    }
    return {};
}

}  // namespace

const QList<OnboardingLeftover::Kind>& OnboardingLeftover::kinds() {
    using K = Kind;
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers.
    static const QList<Kind> all{K::notify,        K::mic,           K::connectMic, K::connectSource, K::connectNotion,
                                 K::connectLinear, K::connectDrive,  K::signIn,     K::callAudio,
                                 K::aiKey};
    return all;
}

QString OnboardingLeftover::identifier() const { return nameOf(kind); }

std::optional<OnboardingLeftover::Kind> OnboardingLeftover::kindOf(const QString& identifier) {
    // The match is exact and case-sensitive: "connectMic" is found, while "connectmic" runs
    // through the whole list and gives none.
    for (Kind k : kinds())
        if (nameOf(k) == identifier)
            return k;
    return std::nullopt;
}

}  // namespace velmo
