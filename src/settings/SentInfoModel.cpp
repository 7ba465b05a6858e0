#include "settings/SentInfoModel.h"

#include "analytics/Analytics.h"
#include "engine/link/AIKeyCheck.h"
#include "platform/Endpoints.h"

namespace velmo {

SentInfoModel::SentInfoModel(QObject* parent) : QObject(parent) {
    if (AIKeyCheck* check = AIKeyCheck::shared())
        connect(check, &AIKeyCheck::changed, this, &SentInfoModel::changed);
}

QString SentInfoModel::aiDesc() const {
    const AIKeyCheck::Verdict key = AIKeyCheck::sharedVerdict();
    const bool ownKey = key != AIKeyCheck::Verdict::unknown && key != AIKeyCheck::Verdict::missing;
    // A relay whose address is refused is never handed to the engine.
    const bool relay = Endpoints::usable(Endpoints::url(QStringLiteral("ai-proxy")));
    return aiDescFor(viaRelay(relay, ownKey), Endpoints::aiService());
}

bool SentInfoModel::statistics() const { return Analytics::configured(Analytics::settingsFrom(Endpoints::bundleInfo())); }

QString SentInfoModel::aiDescFor(bool viaRelay, const QUrl& service) {
    if (viaRelay)
        return QStringLiteral("모두 Velmo 서버를 거쳐 가요. 서버는 전달만 하고 저장하지 않아요.");
    // An address nothing is sent to is not named as where things go.
    if (!Endpoints::mayCarryKey(service))
        return QStringLiteral("AI 서비스 주소가 https가 아니어서 AI로는 아무것도 보내지 않아요.");
    // The address as written, without a key or anything else a user could not read.
    const QString address = service.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                             QUrl::StripTrailingSlash)
                                .toDisplayString();
    return QStringLiteral("저장한 AI 키로 AI 서비스(%1)에 바로 보내요. Velmo 서버는 거치지 않아요.").arg(address);
}

bool SentInfoModel::viaRelay(bool relayNamed, bool ownKeyStored) { return relayNamed && !ownKeyStored; }

}  // namespace velmo
