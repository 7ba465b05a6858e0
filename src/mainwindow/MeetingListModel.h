#pragma once
// The sidebar's meeting list as one flat, lazily drawn run of items (side views, pinned
// section, empty line, "지금", date groups and rows), rebuilt from the library and the
// selection whenever either changes. It writes only the selection, its own folds, the
// pinned-section flag in the user defaults and, through `pin`, a meeting's pinned flag.
#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "archive/store/MeetingLibrary.h"
#include "mainwindow/MeetingListLogic.h"
#include "meetingpage/window/MainActions.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace velmo {

class MeetingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool pinsOpen READ pinsOpen NOTIFY pinsOpenChanged)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString startHelp READ startHelp CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString startBlocker READ startBlocker NOTIFY startBlockerChanged)
    // The blocker is a start that waits for the saved meetings, not a fault: said plainly.
    Q_PROPERTY(bool startWaits READ startWaits NOTIFY startBlockerChanged)
    // Where the sidebar's list was scrolled: kept here while the window is closed (and
    // destroyed), so that the next window opens where the last one was left.
    Q_PROPERTY(double scroll READ scroll WRITE setScroll NOTIFY scrollChanged)
public:
    double scroll() const { return scroll_; }
    void setScroll(double scroll) {
        if (scroll_ == scroll)
            return;
        scroll_ = scroll;
        emit scrollChanged();
    }

    static inline const QString pinsOpenKey = QStringLiteral("sidebarPinsOpen");

    enum Role {
        KindRole = Qt::UserRole + 1, KeyRole, TitleRole, CountRole, OpenRole, FirstRole, ViewRole, MeetingRole,
        FullRole, GlideRole, LiveRole, SelectedRole, CollapsedRole, DateRole, MetaRole, LineRole, PinLabelRole,
        WarnRole, WritingRole, PausedRole, HeadingRole
    };

    MeetingListModel(MeetingLibrary* library, MainSelection* selection, UserDefaults* defaults, Clock* clock = nullptr,
                     QObject* parent = nullptr);

    // Stores a meeting's pinned flag; unset, the list writes it into the library itself.
    std::function<void(const QString& id, bool on)> pin;
    // The shell's closures: the start button and the stopped card use `start` and
    // `dismissFailure`.
    MainActions actions;

    // A meeting runs: the start button is dimmed and does nothing.
    bool running() const { return running_; }
    void setRunning(bool running);
    // Why no meeting may start (the start bar shows it and its button is off), or empty.
    QString startBlocker() const { return startBlocker_; }
    bool startWaits() const { return startWaits_; }
    void setStartBlocker(const QString& reason, bool waits = false);

    // The live meeting, its warning, and whether it is paused (its row says so, dot and line).
    void setLive(const std::optional<QString>& id, const std::optional<QString>& warning, bool paused = false);
    // The live meeting as it stands: its questions reach the library only when it ends,
    // and its row counts them. Read at the next rebuild.
    void setLiveMeeting(const std::optional<SavedMeeting>& meeting) { liveMeeting_ = meeting; }
    void setStopped(const std::optional<QString>& message);
    // The time the rows are drawn for (the main window renews it every 30 s).
    void setNow(const QDateTime& now);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool pinsOpen() const { return pinsOpen_; }
    const QSet<QString>& opened() const { return opened_; }
    const QList<MeetingListLogic::Item>& items() const { return items_; }
    QString searchHint() const { return MeetingListLogic::searchHint(); }
    QString placeholder() const { return MeetingListLogic::searchPlaceholder(); }
    QString startHelp() const { return MeetingListLogic::startHelp(); }

    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void toggleFold(const QString& title);
    Q_INVOKABLE void togglePins();
    Q_INVOKABLE void openView(const QString& view);
    // The position of the gliding highlight: the selected side view or meeting, -1 for none.
    Q_INVOKABLE int selectedIndex() const;
    // Shows the selected meeting's row: its folded group opens (now, or once the meeting is
    // listed among the dated groups) and the lists scroll to it.
    void reveal();
    Q_INVOKABLE void start();
    Q_INVOKABLE void dismissFailure();
    // The notice of meetings a restart took was read: the library forgets them.
    Q_INVOKABLE void readLost();
    // The window's search key: the list on screen moves the focus into its search field.
    void askSearch() { emit searchAsked(); }

signals:
    void pinsOpenChanged();
    void runningChanged();
    void startBlockerChanged();
    void scrollChanged();
    void rebuilt();
    // The lists bring this row into view.
    void revealRow(int index);
    void searchAsked();

private:
    double scroll_ = 0;
    // The roles whose values come from the library, the warning and the time rather than
    // from the item: a rebuild that leaves the items as they were still changes them.
    static constexpr int computedRoles[] = {TitleRole, DateRole, MetaRole, LineRole, PinLabelRole, WarnRole, WritingRole, PausedRole};
    QVariant computed(int role, const MeetingListLogic::Item& item, const SavedMeeting* meeting) const;
    // The row's meeting is being repaired after a crash (and is not the live one).
    bool repairing(const MeetingListLogic::Item& item, const SavedMeeting* meeting) const;
    // Each item's values of the computed roles, in their order.
    QList<QVariantList> shownTexts() const;
    void rebuild();
    void openSelectedGroup();
    void scrollToSelected();
    const SavedMeeting* meeting(const QString& id) const;
    // The meetings the lost-at-restart notice names.
    QList<MeetingListLogic::LostMeeting> lostMeetings() const;
    // What an ended meeting's row warns of: being kept only where a restart loses it.
    std::optional<QString> keptForNowWarning(const SavedMeeting* meeting) const;

    QPointer<MeetingLibrary> library_;
    QPointer<MainSelection> selection_;
    UserDefaults* defaults_;
    Clock* clock_;
    QDateTime now_;
    std::optional<QString> live_, warning_, stopped_;
    bool paused_ = false;
    std::optional<SavedMeeting> liveMeeting_;
    QSet<QString> opened_;
    bool pinsOpen_ = true;
    // The selected meeting's group is still to be opened (it is live, or not yet listed),
    // and its row still to be brought into view.
    bool openPending_ = false;
    bool scrollPending_ = false;
    bool running_ = false;
    QString startBlocker_;
    bool startWaits_ = false;
    QList<MeetingListLogic::Item> items_;
    // What the view was last told of each item's computed roles.
    QList<QVariantList> shown_;
};

}  // namespace velmo
