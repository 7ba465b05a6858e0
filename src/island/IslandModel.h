#pragma once
// The island's views over the one live-meeting model: what the model does not expose in a
// form QML can bind to (the pill's mood, content and texts, the blocks with their askers
// and history texts, the trail's tabs, the meeting clock), renewed whenever the model
// notifies a change, and the model's operations the views call. Views change the meeting
// only through these operations.
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "island/IslandBlock.h"
#include "island/IslandSnapshot.h"
#include "island/PositionalList.h"
#include "meeting/MeetingMode.h"
#include "meeting/MeetingModel.h"

namespace velmo {

class Clock;

class IslandModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the live-meeting model by whoever shows the island")

    // The meeting: state, kind and times.
    Q_PROPERTY(QString stateKind READ stateKind NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY changed)
    Q_PROPERTY(bool hasStartedAt READ hasStartedAt NOTIFY changed)
    Q_PROPERTY(QDateTime closingAt READ closingAt NOTIFY changed)
    Q_PROPERTY(bool hasClosingAt READ hasClosingAt NOTIFY changed)
    Q_PROPERTY(QString trouble READ trouble NOTIFY changed)
    // Why the start controls are off (no meeting may start, or a start waits): the chooser
    // says so and its tiles are off; empty when they are on.
    Q_PROPERTY(QString startBlocker READ startBlocker NOTIFY changed)
    Q_PROPERTY(QString micNote READ micNote NOTIFY changed)
    Q_PROPERTY(QString callNote READ callNote NOTIFY changed)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)

    // What the island shows.
    Q_PROPERTY(QString shownKind READ shownKind NOTIFY changed)
    Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
    Q_PROPERTY(QString peeking READ peeking NOTIFY changed)
    Q_PROPERTY(bool peekingAny READ peekingAny NOTIFY changed)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    Q_PROPERTY(velmo::IslandBlock current READ current NOTIFY changed)
    // The block the answer card shows: the current one, and once none is, the last one,
    // kept while the card closes.
    Q_PROPERTY(velmo::IslandBlock card READ card NOTIFY changed)
    Q_PROPERTY(QVariantList trail READ trail NOTIFY changed)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY blocksChanged)
    // The same blocks and tabs for the views' delegates: one row each, role "block" and "tab".
    Q_PROPERTY(velmo::PositionalList* historyRows READ historyRows CONSTANT)
    Q_PROPERTY(velmo::PositionalList* trailTabs READ trailTabs CONSTANT)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool presenting READ presenting WRITE setPresenting NOTIFY changed)
    Q_PROPERTY(bool pillHovered READ pillHovered NOTIFY changed)

    // The pill's decisions.
    Q_PROPERTY(QString mood READ mood NOTIFY changed)
    Q_PROPERTY(QString tint READ tint NOTIFY changed)
    Q_PROPERTY(bool remoteEyes READ remoteEyes NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(QString warningHelp READ warningHelp NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // The start row: its words, and whether they say that a start waits (no chevron then).
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(bool startWaits READ startWaits NOTIFY changed)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY changed)
    Q_PROPERTY(double dotScale READ dotScale NOTIFY dotScaleChanged)
    Q_PROPERTY(bool blockRowChip READ blockRowChip NOTIFY blocksChanged)
    Q_PROPERTY(bool runningChip READ runningChip NOTIFY blocksChanged)
    Q_PROPERTY(QString historyHeader READ historyHeader NOTIFY blocksChanged)

    // The meeting clock and the closing countdown, recomputed from the absolute dates by
    // tick() (the views' one-second timers) and whenever the dates change.
    // Whether the desktop shows the tray item; without, the chooser offers quitting.
    Q_PROPERTY(bool hasTray READ hasTray NOTIFY hasTrayChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(QString closingText READ closingText NOTIFY clockChanged)

public:
    IslandModel(MeetingModel* model, Clock* clock, QObject* parent = nullptr);

    // Set by whoever shows the island: start a meeting of a kind; open the main window at a
    // question block (none: at the live meeting).
    std::function<void(MeetingMode)> onStart = [](MeetingMode) {};
    std::function<void(std::optional<QString>)> onOpenMain = [](std::optional<QString>) {};
    // Quits the application (the tray's "Velmo 종료").
    std::function<void()> onQuit = [] {};

    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray);

    MeetingModel* meeting() const { return model_; }
    const IslandSnapshot& snapshot() const { return snap_; }

    QString stateKind() const { return snap_.state.kindName(); }
    QString stateText() const { return snap_.state.text; }
    bool isRunning() const { return snap_.isRunning(); }
    QString mode() const { return snap_.mode ? rawValue(*snap_.mode) : QString(); }
    QDateTime startedAt() const { return snap_.startedAt.value_or(QDateTime()); }
    bool hasStartedAt() const { return snap_.startedAt.has_value(); }
    QDateTime closingAt() const { return snap_.closingAt.value_or(QDateTime()); }
    bool hasClosingAt() const { return snap_.closingAt.has_value(); }
    QString trouble() const { return snap_.trouble.value_or(QString()); }
    QString startBlocker() const;
    QString micNote() const { return snap_.micNote.value_or(QString()); }
    QString callNote() const { return snap_.callNote.value_or(QString()); }
    float level() const { return snap_.level; }

    QString shownKind() const { return snap_.shown.kindName(); }
    QString shownId() const { return snap_.shown.id; }
    QString peeking() const { return peeking_.value_or(QString()); }
    bool peekingAny() const { return peeking_.has_value(); }
    bool hasCurrent() const { return snap_.current.has_value(); }
    IslandBlock current() const { return current_; }
    IslandBlock card() const { return card_; }
    QVariantList trail() const { return trail_; }
    QVariantList blocks() const { return blocks_; }
    int blockCount() const { return snap_.blockCount; }
    PositionalList* historyRows() const { return historyRows_; }
    PositionalList* trailTabs() const { return trailTabs_; }
    bool asking() const { return snap_.asking; }
    QString query() const;
    void setQuery(const QString& q);
    bool presenting() const { return presenting_; }
    void setPresenting(bool v);
    bool pillHovered() const { return pillHovered_; }

    QString mood() const;
    QString tint() const;
    bool remoteEyes() const { return snap_.isRunning() && snap_.mode == MeetingMode::remote; }
    QString content() const;
    QString warning() const;
    QString warningHelp() const;
    QString statusText() const;
    QString startText() const;
    bool startWaits() const { return snap_.startWait.has_value(); }
    QColor dotColor() const;
    double dotScale() const;
    bool blockRowChip() const;
    bool runningChip() const;
    QString historyHeader() const;
    QString clockText() const { return clockText_; }
    QString closingText() const { return closingText_; }

    // A block as the views read it (asker and texts filled in).
    IslandBlock viewOf(const MeetingBlock& block) const;

    // ---- Operations the views call --------------------------------------------------------
    // `kind`: "chooser" or "history"; opens it, or closes it when it is open.
    Q_INVOKABLE void toggle(const QString& kind);
    Q_INVOKABLE void close();
    Q_INVOKABLE void look(const QString& id);
    Q_INVOKABLE void show(const QString& id);
    Q_INVOKABLE void beginAsking();
    Q_INVOKABLE void ask();
    // The user's "계속 듣기".
    Q_INVOKABLE void keepGoing();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    // The pointer entering or leaving the island. An open popup of the island (a source
    // chip's menu) holds it as the pointer does: the popup lies outside the island's own
    // items, so the pointer going onto it reads as leaving.
    Q_INVOKABLE void hover(bool inside);
    Q_INVOKABLE void hoverPill(bool inside);
    // Whoever hosts the island tells whether one of its popups is open.
    void setPopupOpen(bool open);
    bool popupOpen() const { return popupOpen_; }
    // A tap on the pill outside its controls.
    Q_INVOKABLE void tap();
    // "inperson" or "remote"; anything else does nothing.
    Q_INVOKABLE void start(const QString& mode);
    // Opens the main window at a block (empty: at the live meeting).
    Q_INVOKABLE void openMain(const QString& blockId);
    Q_INVOKABLE void quit() { onQuit(); }
    // The history list's height for rows that high together.
    Q_INVOKABLE double historyListHeight(double rowsHeight) const;
    // Whether the history's rows go on past its list's lower (upper) edge.
    Q_INVOKABLE bool historyMoreBelow(double scrolled, double viewHeight, double rowsHeight) const;
    Q_INVOKABLE bool historyMoreAbove(double scrolled) const;
    // What the pill row adds on each side for a pill that outgrows the kept width
    // (`kept` < 0: the width is not kept).
    Q_INVOKABLE double pillRowGrowth(double pillWidth, double kept, double openRoom) const;
    // Recomputes the clock and countdown texts from the clock's present time.
    Q_INVOKABLE void tick();

signals:
    void changed();
    void blocksChanged();
    void levelChanged();
    void dotScaleChanged();
    void queryChanged();
    // The query was just asked: the field shows it selected, so that what is typed next
    // replaces it rather than being added to its end.
    void asked();
    void clockChanged();
    void hasTrayChanged();

private:
    void refresh();
    void refreshBlocks();
    void refreshLevel();

    QPointer<MeetingModel> model_;
    Clock* clock_;
    IslandSnapshot snap_;
    std::optional<QString> peeking_;
    bool presenting_ = false;
    bool pillHovered_ = false;
    bool pointerInside_ = false;
    bool popupOpen_ = false;
    bool hasTray_ = true;
    IslandBlock current_;
    IslandBlock card_;
    QVariantList trail_;
    QVariantList blocks_;
    PositionalList* historyRows_;
    PositionalList* trailTabs_;
    double dotScale_ = 1;
    QString clockText_;
    QString closingText_;
};

}  // namespace velmo
