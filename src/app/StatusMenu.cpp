/*
 * Turns one snapshot into a complete menu state, with nothing remembered between calls. compute()
 * starts from the state's defaults, then the engine, the start blocker, the sync and the update
 * each settle their own fields. Texts left empty stand for hidden lines.
 */
#include "app/StatusMenu.h"

#include <cmath>

#include "design/KeyText.h"
#include "design/SettingsText.h"

namespace velmo::StatusMenu {

QString startTitle(bool inPerson) {
    return (inPerson ? QStringLiteral("대면 회의") : QStringLiteral("원격 회의")) + QStringLiteral(" 시작");
}

QString chordTitle(const QString& title, QChar key, bool works) {
    return works ? title + QLatin1Char('\t') + KeyText::chord(key) : title;
}

StatusMenuState compute(const StatusMenuSnapshot& s) {
    StatusMenuState m;
    m.startItemsVisible = !s.meetingRunning;
    m.stopVisible = s.meetingRunning;
    m.islandChecked = s.islandAlways;

    switch (s.engine) {
    case StatusMenuSnapshot::Engine::starting:
        m.statusLine = QStringLiteral("검색 엔진 준비 중…");
        break;
    case StatusMenuSnapshot::Engine::ready:
        // Only a model known to be missing is mentioned; while modelReady is unknown the line
        // stays empty.
        if (s.modelReady.has_value() && !*s.modelReady)
            m.statusLine = QStringLiteral("검색 모델을 받고 있어요");
        break;
    case StatusMenuSnapshot::Engine::failed:
        m.statusLine = s.engineMessage;
        break;
    }
    // A meeting that may not start says why right under the start items it explains.
    if (!s.startBlocker.isEmpty() && !s.meetingRunning) {
        // During a meeting the reason is dropped, since the start items it explains are hidden.
        m.startItemsEnabled = false;
        m.startBlocker = s.startBlocker;
    }

    if (s.syncRunning) {
        // The first case that holds wins: a running sync hides an earlier problem, and a problem
        // hides the time of the last build. The percentage is cut, not rounded: 0.999 gives 99%,
        // so 100% appears only at 1.0.
        m.syncTitle = QStringLiteral("동기화 중");
        if (s.syncFraction)
            m.syncTitle += QStringLiteral(" · %1%").arg(static_cast<qint64>(std::trunc(*s.syncFraction * 100)));
    } else if (s.syncProblem) {
        m.syncTitle = s.githubRefused ? QStringLiteral("지금 동기화 · GitHub 연결이 끊겼어요")
                                      : QStringLiteral("지금 동기화 · 지난번에 실패했어요");
    } else if (!s.builtAt) {
        m.syncTitle = QStringLiteral("지금 동기화");
    } else {
        m.syncTitle = QStringLiteral("지금 동기화 · ") + SettingsText::when(*s.builtAt, s.now, s.zone) +
                      QStringLiteral(" 동기화함");
    }
    // Independent of the title: a failed sync can be named on an item that is off because the
    // engine is not ready.
    m.syncEnabled = !s.syncRunning && s.engine == StatusMenuSnapshot::Engine::ready && s.anySource;

    switch (s.update) {
    case StatusMenuSnapshot::Update::none:
        break;
    case StatusMenuSnapshot::Update::available:
        m.updateVisible = true;
        m.updateEnabled = true;
        m.updateTitle = QStringLiteral("새 버전 받기 (%1)").arg(s.updateVersion);
        break;
    case StatusMenuSnapshot::Update::ready:
        m.updateVisible = true;
        // This update restarts the program, so it stays visible but off until the meeting ends;
        // fetching a new version above has no such condition.
        m.updateEnabled = !s.meetingRunning;
        m.updateTitle = QStringLiteral("다시 시작해서 업데이트 (%1)").arg(s.updateVersion);
        break;
    }
    return m;
}

}  // namespace velmo::StatusMenu
