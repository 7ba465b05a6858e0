#include "settings/AIStatusModel.h"

#include "account/VelmoAccount.h"
#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/Endpoints.h"
#include "settings/AIStatus.h"
#include "settings/SettingsContext.h"

namespace velmo {

AIStatusModel::AIStatusModel(QObject* parent) : QObject(parent), fetch_(new EngineConfigFetch(this)) {
    connect(fetch_, &EngineConfigFetch::changed, this, &AIStatusModel::problemChanged);
    // The view's appearance is a moment to look at the key: one stored in a terminal meanwhile
    // is asked about; a known one only costs the keyring's read.
    if (AIKeyCheck* check = AIKeyCheck::shared()) {
        connect(check, &AIKeyCheck::changed, this, &AIStatusModel::problemChanged);
        check->refreshSoon();
    }
}

void AIStatusModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    for (const auto& c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    context_ = context;
    if (context && context->meeting())
        watches_ << connect(context->meeting(), &MeetingModel::troubleChanged, this, &AIStatusModel::problemChanged);
    if (context && context->engine())
        watches_ << connect(context->engine(), &EngineProcess::stateChanged, this, &AIStatusModel::problemChanged);
    fetch_->watch(context ? context->engine() : nullptr);
    emit contextChanged();
    emit problemChanged();
}

std::optional<QString> AIStatusModel::problem() const {
    AIStatus::Facts facts;
    if (!context_)
        return std::nullopt;
    if (MeetingModel* m = context_->meeting()) {
        facts.trouble = m->trouble();
        if (m->accountFacts)
            facts.account = m->accountFacts();
    }
    // Whether sign-in exists at all is the account's own word.
    if (const VelmoAccount* account = VelmoAccount::shared())
        facts.account.offered = account->offered();
    facts.engine = context_->engine() ? context_->engine()->state() : EngineState::failed(QString());
    facts.config = fetch_->config();
    facts.keyVerdict = AIKeyCheck::sharedVerdict();
    facts.keyringSilent = AIKeyCheck::sharedKeyringSilent();
    facts.keyFailure = AIKeyCheck::sharedFailure();
    return AIStatus::problem(facts);
}

QString AIStatusModel::detail() const { return AIStatus::detail(problem(), Endpoints::aiServiceText()); }

QString AIStatusModel::keyCommand() const { return AIStatus::keyCommand(problem()); }

QString AIStatusModel::proxy() const { return AIStatus::proxyText(ProxyRule::current().unusable()); }

bool AIStatusModel::recheck() const { return AIStatus::recheckHelps(problem()); }

void AIStatusModel::reload() {
    // The user asks: the service is asked about the key again too.
    if (AIKeyCheck* check = AIKeyCheck::shared())
        check->refreshSoon(true);
    fetch_->reload();
}

}  // namespace velmo
