#include "settings/AIStatus.h"

#include "account/SignInText.h"

namespace velmo::AIStatus {

std::optional<QString> problem(const Facts& facts) {
    if (facts.trouble)
        return facts.trouble;
    if (facts.engine.isStarting())
        return QStringLiteral("검색 엔진 준비 중이에요");
    if (facts.engine.isFailed())
        return QStringLiteral("검색 엔진에 연결하지 못했어요");
    if (!facts.config)
        return std::nullopt;
    for (const EngineConfig::Key& key : facts.config->keys) {
        if (key.name.compare(QLatin1String("openrouter"), Qt::CaseInsensitive) != 0)
            continue;
        const QString state = AIKeyCheck::keyState(key.state, key.path, facts.keyVerdict);
        if (state == QLatin1String("missing") || state == QLatin1String("refused")) {
            meeting::AccountFacts account = facts.account;
            account.keyState = state;
            return meeting::say(QStringLiteral("key"), account);
        }
        // Not called working before the service has taken it.
        if (state == QLatin1String("unchecked"))
            return QStringLiteral("AI 키를 아직 확인하지 못했어요");
        if (state == QLatin1String("credit"))
            return meeting::say(QStringLiteral("credit"), facts.account);
    }
    return std::nullopt;
}

QString keyCommand(const std::optional<QString>& problem) {
    if (problem == SignInText::keyMissing || problem == SignInText::keyRefused)
        return SignInText::storeKeyCommand;
    return {};
}

}  // namespace velmo::AIStatus
