#include "settings/ConnectionsRules.h"

#include "design/SettingsText.h"
#include "platform/HttpFailure.h"
#include "platform/KoreanParticle.h"

namespace velmo::ConnectionsRules {

QString headline(const Facts& f) {
    if (f.stepLine)
        return QStringLiteral("동기화하는 중 · ") + *f.stepLine;
    if (f.cleared)
        return QStringLiteral("아직 동기화하지 않았어요");
    if (f.problem)
        return QStringLiteral("동기화하지 못했어요 · 지난 데이터로 찾아요");
    if (f.builtAt)
        return QStringLiteral("마지막 동기화 · ") + SettingsText::when(*f.builtAt, f.now, f.zone);
    if (!f.info)
        return QStringLiteral("검색 엔진이 준비되면 보여요");
    return QStringLiteral("아직 동기화하지 않았어요");
}

std::optional<QString> detail(const Facts& f) {
    if (f.problem) {
        // A failed sync that names who failed (a proxy on the way, a certificate, an address
        // no name server knows, a page in a service's place) says it in the words every road
        // uses, not as GitHub's failure or one to try again later.
        if (f.info && f.info->refresh.state == QLatin1String("failed") && f.info->refresh.errorKind == f.problemKind) {
            const IndexState::Refresh& r = f.info->refresh;
            if (const QString named = HttpFailure::partyText(r.errorKind.value_or(QString()), QStringLiteral("서비스"),
                                                             r.errorHost.value_or(QString()),
                                                             r.errorDetail.value_or(QString()));
                !named.isEmpty())
                return named;
        }
        return SettingsText::githubProblem(f.problemKind);
    }
    if (f.stepRunning)
        return std::nullopt;
    if (f.cleared)
        return QStringLiteral("지금 동기화를 누르면 검색 데이터를 다시 만들어요.");
    // A sync that finished without some of its sources (a refused token, a service that
    // was down) is not a whole sync: the line says which ones are behind.
    if (f.partial)
        return *f.partial;
    if (f.info && f.info->bytes)
        return KoreanParticle::join(QStringLiteral("검색 데이터 ") + SettingsText::size(*f.info->bytes),
                                    KoreanParticle::Pair::eunNeun) +
               QStringLiteral(" 이 컴퓨터에 저장돼 있어요.");
    return std::nullopt;
}

std::optional<QString> blocker(const Facts& f) {
    if (f.stepRunning)
        return QStringLiteral("동기화가 끝난 뒤에 할 수 있어요.");
    if (f.running)
        return QStringLiteral("회의가 끝난 뒤에 할 수 있어요.");
    if (!f.anySource)
        return SettingsText::noSource(f.notionOffered);
    return std::nullopt;
}

bool canSync(const Facts& f) { return !f.stepRunning && !f.running && f.anySource && f.engineReady; }
bool canRebuild(const Facts& f) { return !f.stepRunning && !f.running && f.anySource; }
bool canClear(const Facts& f) { return !f.stepRunning && !f.running; }

bool offersReconnect(const Facts& f, bool clientIdEmpty) {
    return f.problemKind == QStringLiteral("key") && !clientIdEmpty;
}

std::optional<QString> cardLogin(const std::optional<IndexState>& info) {
    if (!info || !info->files)
        return std::nullopt;
    // Connected without a known login: GitHub could not say who it is (offline, a spent
    // rate limit), which is not "not logged in".
    if (!info->githubLogin && info->connected.value_or(false))
        return std::nullopt;
    return info->githubLogin.value_or(QStringLiteral("로그인 안 됨"));
}

std::optional<QString> cardSecond(const std::optional<IndexState>& info, const std::optional<QString>& switching) {
    if (switching)
        return QStringLiteral("저장소를 바꾸는 중 · ") + *switching;
    if (cardPicksRepo(info, switching))
        return QStringLiteral("검색할 저장소를 골라 주세요.");
    if (!info || !info->files)
        return QStringLiteral("검색 엔진이 준비되면 보여요");
    if (info->repo && info->branch)
        return *info->repo + QStringLiteral(" · ") + *info->branch + QStringLiteral(" 브랜치");
    if (info->repo)
        return info->repo;
    if (info->branch)
        return *info->branch + QStringLiteral(" 브랜치");
    return std::nullopt;
}

bool cardPicksRepo(const std::optional<IndexState>& info, const std::optional<QString>& switching) {
    return !switching && info && !info->repo && !info->files;
}

std::optional<QString> cardHoldings(const std::optional<IndexState>& info) {
    if (!info || !info->files)
        return std::nullopt;
    return SettingsText::holdings(info->files, info->githubItems);
}

bool cardLost(const std::optional<IndexState>& info) { return info && info->githubLost.value_or(false); }

QString disconnectMessage(bool ghRoad) {
    const QString removed = QStringLiteral("GitHub에서 받은 코드와 PR·이슈는 검색 데이터에서 빠지고, 더는 GitHub에서 찾지 않아요.");
    if (ghRoad)
        return removed + QStringLiteral(" 터미널의 gh 로그인은 그대로 남아요.");
    return removed + QStringLiteral(" GitHub에 남은 승인은 GitHub 설정의 Applications에서 Velmo 승인을 취소할 수 있어요.");
}

}  // namespace velmo::ConnectionsRules
