#pragma once
// The one main window: made at the first show, centred then. Closing hides it and then
// gives back its items and its drawing, so that a closed window costs the process little;
// the next show makes it again where it was. The QML engine and the view's compiled types
// stay for the next opening (about 5 MB, its script heap collected at closing): making
// them again was about a quarter of an opening's processor time. What the user
// left in it outlives the window here, in C++: the selection, the meeting list's model
// (and where it was scrolled), the text size in the stored settings, and where the
// meeting page was scrolled. A window made again shows once its page is complete, so its
// first frame has the page and has it where it was left. The controller owns
// the selection and the process's one recording player for the life of the process, and
// answers whether the user is looking at the live meeting. The window's size is kept in
// the user defaults under "VelmoMain". The window goes where the user can reach it: its
// frame, title bar included, inside the screen's available area, smaller than kept when
// the screen is.
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "mainwindow/MainViewLogic.h"
#include "mainwindow/PagePosition.h"
#include "meetingpage/window/MainActions.h"
#include "meetingpage/window/SettingsPane.h"
#include "platform/Clock.h"

class QQmlEngine;
class QQuickItem;
class QTimer;

namespace velmo {

class MainSelection;
class MainViewModel;
class MeetingLibrary;
class MeetingModel;
class RecordingPlayer;
class ScreenWatch;
class SettingsContext;
class UserDefaults;

class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize{1200, 780};
    static constexpr QSize minimumSize{560, 480};
    static inline const QString frameKey = QStringLiteral("VelmoMain");

    MainWindowController(MeetingLibrary* library, MeetingModel* meeting, MainActions actions,
                         SettingsContext* settings, UserDefaults* defaults = nullptr, Clock* clock = Clock::system(),
                         QObject* parent = nullptr);
    ~MainWindowController() override;

    MainSelection* selection() const { return selection_; }
    RecordingPlayer* player() const { return player_; }
    MainViewModel* view() const { return view_; }
    // None until the first show.
    QQuickWindow* window() const { return window_; }
    // The meeting page's list, none when no meeting page is built.
    QQuickItem* pageList() const;
    QQuickItem* root() const { return root_; }
    // The engine the window is made in: none before the first opening, the same one after.
    QQmlEngine* engine() const { return engine_.get(); }
    // Ctrl+Q in the window: the application's orderly quit (the tray may be missing).
    std::function<void()> quit;

    // Selects (with a meeting: that meeting and question, closing the settings) and shows;
    // `focus` brings the window to the front and activates it.
    void show(const std::optional<QString>& meeting, const std::optional<QString>& question, bool focus);
    void openSettings(SettingsPane pane);
    // The window is active, nothing covers the page, and the page shows the live meeting.
    bool showsLive() const;
    void close();
    void resize(double width, double height);
    // A click for scripted control: logs what lies under it, then delivers the press and
    // release straight to the window.
    void debugClick(double x, double y);
    // What lies at a point of the window: "Type at y top–bottom", or "nothing".
    QString describe(QPointF point) const;

signals:
    void windowMade();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // How long a made window waits for its page's lines before it shows without them.
    static constexpr qint64 pageWaitMs = 1000;

private:
    void makeWindow();
    // Gives the window its size and its frame's place (`at`, its top left; centred
    // without) for the frame margins known now.
    void place(std::optional<QPoint> at);
    // The window manager framed the window: placed again when its frame differs from the
    // one the place was counted with.
    void framed();
    // The made window shows once its page is complete, or after `pageWaitMs`.
    void waitForPage();
    void present();
    // Puts the page back where it was left once the rows it names are in: a long page shows
    // its header first and its rows later. Given up when another page shows, or when the
    // user moves the list first.
    void placeLater(const PagePosition& place);
    void tryPlace();
    void dropPlace();
private slots:
    // The list the place waits on started moving: the user's move wins.
    void dropPlaceIfMoved();
private:
    // Carries out one of the window's keys; false when it has nothing to do here.
    bool windowKey(MainViewLogic::WindowKey key);
    // Escape, wherever the focus is: false when the focused item is to have it.
    bool escape();
    void willClose();
    void releasePage();
    // Destroys the hidden window with its items; the engine stays, its garbage collected.
    void dropWindow();
    void saveFrame();
    // A screen came, went or changed: a shown window left partly where no screen is comes
    // back whole onto a screen, as it would be placed there now.
    void followScreens();

    UserDefaults* defaults_;
    MainSelection* selection_;
    RecordingPlayer* player_;
    MainViewModel* view_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    // Where the last window's frame stood, for the next one.
    std::optional<QPoint> position_;
    // The size the window asks for, before the screen cuts it: the kept one or the first, then
    // the last one asked for or given by the window manager.
    QSize wanted_ = contentSize;
    // The margins the window manager framed the last window with (none before the first),
    // and those the current window was placed with.
    QMargins frame_;
    QMargins placedWith_;
    bool centred_ = false;
    Clock* clock_;
    // Where the meeting page was left when the window closed, for the next window.
    std::optional<PagePosition> left_;
    // Whether the page was left while its meeting ran: a meeting that has ended since
    // opens at its top, not where its live page was.
    bool leftLive_ = false;
    // Where a shown page goes back to once its rows are in, and what it waits on.
    std::optional<PagePosition> placing_;
    QPointer<QObject> placingPage_;
    QPointer<QQuickItem> placingList_;
    QList<QMetaObject::Connection> placingLinks_;
    // Where the place's row is among the rows of the page built now (-1 while it is not
    // there): followed through each step's inserted and removed rows, which are all a step
    // looks at, rather than looked for among every row at each step.
    int placingAt_ = -1;
    // A made window waiting for its page: whether it was asked to take the focus.
    std::optional<bool> pendingFocus_;
    std::optional<Clock::TimerId> pageWait_;
    QMetaObject::Connection pageReadyLink_;
    ScreenWatch* screens_ = nullptr;
};

}  // namespace velmo
