#include "settings/SentInfoModel.h"

#include <QVariantMap>

#include "analytics/Analytics.h"
#include "analytics/AnalyticsKinds.h"
#include "engine/link/AIKeyCheck.h"
#include "meeting/MeetingRules.h"
#include "platform/Endpoints.h"
#include "settings/EngineConfigFetch.h"

namespace velmo {

SentInfoModel::SentInfoModel(QObject* parent) : QObject(parent), fetch_(new EngineConfigFetch(this)) {
    connect(fetch_, &EngineConfigFetch::changed, this, &SentInfoModel::changed);
    if (AIKeyCheck* check = AIKeyCheck::shared())
        connect(check, &AIKeyCheck::changed, this, &SentInfoModel::changed);
}

void SentInfoModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    context_ = context;
    fetch_->watch(context ? context->engine() : nullptr);
    emit contextChanged();
    emit changed();
}

bool SentInfoModel::judging() const { return judgingIn(fetch_->config()); }

bool SentInfoModel::judgingIn(const std::optional<EngineConfig>& config) {
    return config && config->models.ostrel && !config->models.ostrel->isEmpty();
}

QString SentInfoModel::answerTitle() {
    return QStringLiteral("답에 쓸 근거 %1개까지").arg(meeting::answerPassages);
}

QString SentInfoModel::answerDesc() {
    // The engine sends each passage's title, place and its opening 1,800 bytes of UTF-8.
    return QStringLiteral("답 한 줄을 쓸 때 질문과 함께, 찾은 근거 %1개까지의 제목·위치와 원문 앞부분을 보내요. "
                          "근거마다 영문 1,800자(한글 600자) 분량까지예요.")
        .arg(meeting::answerPassages);
}

// The meeting keeps three lines of conversation for its answers; the words count them.
static_assert(meeting::contextLines == 3, "the page counts the conversation lines in words");

QString SentInfoModel::talkTitle() { return QStringLiteral("최근 대화 세 줄"); }

QString SentInfoModel::talkDesc() {
    return QStringLiteral("회의 중 질문의 답을 쓸 때 바로 앞 대화를 세 줄까지, 말한 사람 이름과 함께 보내요.");
}

QString SentInfoModel::practiceTitle() { return QStringLiteral("처음 안내의 연습"); }

QString SentInfoModel::practiceDesc() {
    // The practice answers as a meeting's question does, with no conversation lines; with a
    // source connected its examples are chosen there, and the spoken line's answer is
    // prepared as soon as those examples are there, before any press (while a first sync
    // runs the practice shows the sample, and the user's own follow as it ends). A press
    // plays the line (a recorded clip, or a voice made on this computer) to a practice
    // meeting that takes none of its sound to the engine and shows the prepared answer;
    // only an answer that could not be prepared is asked for at the press.
    return QStringLiteral("연습 질문도 회의 중 질문처럼 답해요. 연결한 곳이 있으면 예시 질문을 그곳의 문서에서 고르고"
                          "(찾기는 이 컴퓨터에서 해요), ‘직접 물어보세요’ 단계에 그 질문이 나오면 누르기 전에 들려줄 질문 "
                          "하나와 그 답의 근거를 미리 보내요. 첫 동기화가 끝나기 전에는 예시 결제 서비스로 연습해요. "
                          "들려주기를 누르면 질문을 녹음해 둔 목소리나 이 컴퓨터에서 만든 목소리로 들려줄 뿐, 그 소리는 "
                          "받아쓰기로 보내지 않아요. 미리 보내지 못했으면 그때 질문과 근거를 보내요. 연결한 곳이 "
                          "없으면 근거는 예시 결제 서비스의 문서예요. 최근 대화는 보내지 않아요.");
}

QVariantList SentInfoModel::statisticsRows() {
    QVariantList rows;
    for (const AnalyticsKinds::Kind& kind : AnalyticsKinds::all())
        rows.append(QVariantMap{{QStringLiteral("title"), kind.title}, {QStringLiteral("desc"), kind.words}});
    return rows;
}

QString SentInfoModel::aiDesc() const {
    const AIKeyCheck::Verdict key = AIKeyCheck::sharedVerdict();
    const bool ownKey = key != AIKeyCheck::Verdict::unknown && key != AIKeyCheck::Verdict::missing;
    // A relay whose address is refused is never handed to the engine.
    const bool relay = Endpoints::usable(Endpoints::url(QStringLiteral("ai-proxy")));
    return aiDescFor(viaRelay(relay, ownKey), Endpoints::aiServiceText());
}

bool SentInfoModel::statistics() const { return Analytics::configured(Analytics::settingsFrom(Endpoints::bundleInfo())); }

QString SentInfoModel::aiDescFor(bool viaRelay, const QString& service) {
    if (viaRelay)
        return QStringLiteral("모두 Velmo 서버를 거쳐 가요. 서버는 전달만 하고 저장하지 않아요.");
    // An address nothing is sent to is not named as where things go.
    // The address as written, without a key or anything else a user could not read.
    const QString address = Endpoints::shownAddress(service);
    QString refused;
    switch (Endpoints::keyAddressProblem(service)) {
    case Endpoints::AddressProblem::malformed:
        if (Endpoints::namesUser(service))
            refused = QStringLiteral("AI 서비스 주소(%1)에 사용자 이름이나 비밀번호가 들어 있어서 AI로는 아무것도 보내지 않아요.")
                          .arg(address);
        else
            refused = QStringLiteral("AI 서비스 주소(%1)가 올바른 주소가 아니어서 AI로는 아무것도 보내지 않아요.").arg(address);
        break;
    case Endpoints::AddressProblem::notHttps:
        refused = QStringLiteral("AI 서비스 주소(%1)가 https가 아니어서 AI로는 아무것도 보내지 않아요.").arg(address);
        break;
    case Endpoints::AddressProblem::none: break;
    }
    // The rows below the words say what goes; with nothing going, they are what will go.
    if (!refused.isEmpty())
        return refused + QStringLiteral(" 주소를 고치면 아래 정보를 보내요.");
    return QStringLiteral("저장한 AI 키로 AI 서비스(%1)에 바로 보내요. Velmo 서버는 거치지 않아요.").arg(address);
}

bool SentInfoModel::viaRelay(bool relayNamed, bool ownKeyStored) { return relayNamed && !ownKeyStored; }

}  // namespace velmo
