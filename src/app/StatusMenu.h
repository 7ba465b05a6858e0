#pragma once
// What the tray menu shows, as a pure function of the models' state: titles, visibility
// and enabled states are recomputed whole on every refresh, so an opened menu is always
// current even when no change was announced.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace velmo {

struct StatusMenuSnapshot {
    bool meetingRunning = false;  // starting, listening or paused
    QString startBlocker;         // why no meeting may start, or empty
    bool islandAlways = true;
    enum class Engine { starting, ready, failed } engine = Engine::starting;
    QString engineMessage;                 // the failure message when failed
    std::optional<bool> modelReady;        // from the index information, when known
    bool syncRunning = false;              // a sync step runs
    std::optional<double> syncFraction;
    bool syncProblem = false;
    bool githubRefused = false;
    std::optional<QDateTime> builtAt;
    bool anySource = false;
    enum class Update { none, available, ready } update = Update::none;
    QString updateVersion;
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

struct StatusMenuState {
    bool startItemsVisible = true;
    bool startItemsEnabled = true;
    QString startBlocker;  // why the start items are off, right under them; hidden when empty
    bool stopVisible = false;
    bool islandChecked = true;
    QString statusLine;  // hidden when empty
    QString syncTitle;
    bool syncEnabled = false;
    bool updateVisible = false;
    QString updateTitle;
    bool updateEnabled = false;

    bool statusLineVisible() const { return !statusLine.isEmpty(); }
    bool startBlockerVisible() const { return !startBlocker.isEmpty(); }
    bool operator==(const StatusMenuState&) const = default;
};

namespace StatusMenu {

StatusMenuState compute(const StatusMenuSnapshot& s);

// Fixed titles of the items that never change.
QString startTitle(bool inPerson);  // "대면 회의 시작" / "원격 회의 시작"

// An item with a global chord: its title, a tab and the chord when the chord works; the
// bare title when the desktop refused the chord.
QString chordTitle(const QString& title, QChar key, bool works);

}  // namespace StatusMenu

}  // namespace velmo
