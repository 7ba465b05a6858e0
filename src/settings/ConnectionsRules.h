#pragma once
// What the connections pane and its GitHub card say and allow, from a snapshot of the
// index keeper, the live meeting and the engine. Pure.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "engine/replies/IndexState.h"

namespace velmo::ConnectionsRules {

struct Facts {
    std::optional<QString> stepLine;     // the running sync step's line
    bool stepRunning = false;            // a sync step is under way
    bool cleared = false;                // the search data was cleared and not rebuilt
    std::optional<QString> problem;      // the last sync failure
    std::optional<QString> problemKind;
    // The last sync finished, but some sources did not answer (the keeper's warning line,
    // e.g. "코드·GitHub는 지난 데이터로 찾아요").
    std::optional<QString> partial;
    std::optional<QDateTime> builtAt;    // the last finished sync
    std::optional<IndexState> info;      // the engine's last index report
    bool running = false;                // a meeting is starting, listening or paused
    bool anySource = false;
    bool engineReady = false;            // ready and with a client
    bool notionOffered = true;           // the build can connect Notion
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

QString headline(const Facts& f);
std::optional<QString> detail(const Facts& f);
// Why the actions that touch the index wait: a sync step, a meeting, no source.
std::optional<QString> blocker(const Facts& f);
bool canSync(const Facts& f);      // "지금 동기화"
bool canRebuild(const Facts& f);   // "검색 데이터 다시 만들기"
bool canClear(const Facts& f);     // "검색 데이터 지우기" (a missing source does not matter)
// "다시 연결" beside the status: GitHub refused the stored token and GitHub can be connected.
bool offersReconnect(const Facts& f, bool clientIdEmpty);
// The GitHub disconnect confirmation's message. The engine takes what came from GitHub
// out of the search data when GitHub is disconnected; on the terminal's gh road Velmo
// holds no approval of its own on GitHub, and gh's login stays.
QString disconnectMessage(bool ghRoad);

// The GitHub card's lines; a line that is none is left out.
std::optional<QString> cardLogin(const std::optional<IndexState>& info);
std::optional<QString> cardSecond(const std::optional<IndexState>& info, const std::optional<QString>& switching);
// The engine reported on a connected GitHub with no repository chosen: the card asks for
// one, with the picker's button.
bool cardPicksRepo(const std::optional<IndexState>& info, const std::optional<QString>& switching);
std::optional<QString> cardHoldings(const std::optional<IndexState>& info);
bool cardLost(const std::optional<IndexState>& info);

}  // namespace velmo::ConnectionsRules
