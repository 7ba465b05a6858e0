/*
 * Turns a snapshot of facts about the meeting, the engine and the AI key into the one line to
 * show, and derives what goes with that line: the words under it, the command beside it and
 * whether checking again helps. problem() comes first and the other three take its result,
 * recognising the case by comparing the text itself, so both sides must use the same constants.
 * Nothing is kept between calls. proxyText() stands apart and works from the unusable proxies
 * alone.
 */
#include "settings/AIStatus.h"

#include "platform/DesktopProxy.h"
#include "platform/KoreanParticle.h"

#include "account/SignInText.h"

namespace velmo::AIStatus {

namespace {
// Named here because detail() compares a problem with these two texts; a second literal elsewhere
// could drift and lose the match.
const QString starting = QStringLiteral("검색 엔진 준비 중이에요");
const QString unchecked = QStringLiteral("AI 키를 아직 확인하지 못했어요");
const QString islandToo = QStringLiteral("화면 위 Velmo에도 같은 이유를 보여 줘요.");
}  // namespace

std::optional<QString> problem(const Facts& facts) {
    if (facts.trouble)
        return facts.trouble;
    if (facts.engine.isStarting())
        return starting;
    if (facts.engine.isFailed())
        return QStringLiteral("검색 엔진에 연결하지 못했어요");
    // None here means "not known yet" as well as "all is well"; AIStatusModel::fetched() tells the
    // two apart.
    if (!facts.config)
        return std::nullopt;
    for (const EngineConfig::Key& key : facts.config->keys) {
        if (key.name.compare(QLatin1String("openrouter"), Qt::CaseInsensitive) != 0)
            continue;
        // The branches below go by this combined state, not by the engine's own key.state, so the
        // service's verdict counts too.
        const QString state = AIKeyCheck::keyState(key.state, key.path, facts.keyVerdict);
        // Has to come before the "missing" branch: with keyringSilent set, a "missing" key stops
        // here, while without it the same state goes on to the text for a missing key.
        if (state == QLatin1String("keyring") || (state == QLatin1String("missing") && facts.keyringSilent))
            return SignInText::keyKeyring;
        // Signed in, the engine may reach the AI through the relay whatever the address.
        if (state == QLatin1String("address") && facts.account.signedIn)
            continue;
        // An "address" state gets this far only when signed out, as the signed-in case has already
        // moved on to the next key.
        if (state == QLatin1String("missing") || state == QLatin1String("refused") || state == QLatin1String("address")) {
            // The facts are const, so the key state goes into a copy for meeting::say to read.
            meeting::AccountFacts account = facts.account;
            account.keyState = state;
            return meeting::say(QStringLiteral("key"), account);
        }
        // Not called working before the service has taken it.
        if (state == QLatin1String("unchecked")) {
            // A known cause, such as a refused certificate, is more use than the general
            // "unchecked" line, so it is tried first.
            if (facts.keyFailure.kind != HttpFailure::Kind::none)
                return meeting::say(facts.keyFailure.kindName(), facts.account, facts.keyFailure.party,
                                    facts.keyFailure.reason);
            return unchecked;
        }
        if (state == QLatin1String("credit"))
            return meeting::say(QStringLiteral("credit"), facts.account);
    }
    return std::nullopt;
}

QString detail(const std::optional<QString>& problem, const QString& service) {
    if (!problem)
        return {};
    if (*problem == SignInText::keyAddress)
        return SignInText::keyAddressWhy(service) + QLatin1Char(' ') + islandToo;
    if (*problem == SignInText::keyKeyring)
        return SignInText::keyKeyringWhy;
    // A meeting shows neither: it says nothing of a key not yet answered, and waits for a
    // starting engine.
    if (*problem == unchecked || *problem == starting)
        return {};
    return islandToo;
}

QString keyCommand(const std::optional<QString>& problem) {
    // An empty optional equals none of these texts, so no problem gives no command. In
    // recheckHelps() the same rule makes "no problem" answer true.
    if (problem == SignInText::keyMissing || problem == SignInText::keyRefused || problem == SignInText::keyCredit)
        return SignInText::keyCommand();
    return {};
}

bool recheckHelps(const std::optional<QString>& problem) { return problem != SignInText::keyAddress; }

QString proxyText(const QList<ProxyRule::Unusable>& unusable) {
    QStringList lines;
    for (const ProxyRule::Unusable& proxy : unusable) {
        // The desktop's settings that cannot be followed: what and why, not the proxy's kind.
        if (const QString shown = DesktopProxy::shownName(proxy.proxy); !shown.isEmpty()) {
            const QString reason = DesktopProxy::reasonText(DesktopProxy::blockerOf(proxy.proxy));
            // The particle depends on how the shown name ends, so it is joined to the name before
            // the rest of the sentence; an empty reason leaves its sentence out.
            lines.append(KoreanParticle::join(shown, KoreanParticle::Pair::eulReul) + QStringLiteral(" 따를 수 없어요. ") +
                         (reason.isEmpty() ? QString() : reason + QStringLiteral(". ")) +
                         QStringLiteral("이 설정이 가리키는 프록시로 갈 요청은 직접 보내지 않고 실패해요."));
            continue;
        }
        lines.append(QStringLiteral("프록시(%1)를 쓸 수 없어요. Velmo는 http, https, socks4, socks4a, socks5, "
                                    "socks5h 프록시를 써요. 이 프록시로 갈 요청은 직접 보내지 않고 실패해요.")
                         .arg(proxy.proxy));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmo::AIStatus
