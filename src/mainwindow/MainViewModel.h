#pragma once
// What the main window's root view shows and does, over the library, the live meeting,
// the selection and the stored settings: the layout for the window's size, the sidebar's
// width and its resize drag, the page (a collected list, a meeting, the empty state or a
// clear page), the compact bar's title, the modals and which one Escape closes, the text
// size with its badge, and the reactions to the selection, the text size and the
// application becoming active. The view only binds to it.
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "archive/store/MeetingLibrary.h"
#include "mainwindow/CollectedPage.h"
#include "mainwindow/MainGuide.h"
#include "mainwindow/SidebarFooterModel.h"
#include "mainwindow/MainViewLogic.h"
#include "meetingpage/window/MainActions.h"
#include "mainwindow/MeetingListModel.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Clock.h"
#include "settings/SettingsContext.h"

namespace velmo {

class UserDefaults;

class MainViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(velmo::MeetingListModel* list READ list CONSTANT)
    // The sidebar's footer rows.
    Q_PROPERTY(velmo::SidebarFooterModel* footer READ footer CONSTANT)
    // The application's update state for the footer's update row (stateName, version,
    // notesURL, restartFrom(place)); the shell sets it, none without updates.
    Q_PROPERTY(QObject* update READ update NOTIFY updateChanged)
    // The window's size, set by the view.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY sizeChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY sidebarChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden NOTIFY sidebarChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY sidebarChanged)
    Q_PROPERTY(QSizeF settingsPanel READ settingsPanel NOTIFY sizeChanged)
    Q_PROPERTY(QSizeF dropdownList READ dropdownList NOTIFY sizeChanged)
    Q_PROPERTY(bool listOpen READ listOpen NOTIFY listOpenChanged)
    // "collected", "meeting", "empty" or "clear". Which page is built (page, pageId,
    // pageHeld) is told apart from the rest of the page's state, and only when it changes:
    // a page that goes away hands over its open edit (a title being typed), whose change
    // reaches the library and the rest of this state while the view is still taking the
    // page down, and must not tell the view again which page to build.
    Q_PROPERTY(QString page READ pageName NOTIFY shownChanged)
    Q_PROPERTY(QString pageId READ pageId NOTIFY shownChanged)
    Q_PROPERTY(bool pageLive READ pageLive NOTIFY pageChanged)
    Q_PROPERTY(bool pageRunning READ pageRunning NOTIFY pageChanged)
    // The page's view is built: false while the window is closed, so a closed window holds
    // no transcript, rows or images; reopening builds the page anew.
    Q_PROPERTY(bool pageHeld READ pageHeld NOTIFY shownChanged)
    Q_PROPERTY(QString warning READ warningText NOTIFY pageChanged)
    Q_PROPERTY(QStringList ids READ ids NOTIFY pageChanged)
    Q_PROPERTY(velmo::CollectedPage* collected READ collected NOTIFY pageChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY pageChanged)
    Q_PROPERTY(bool running READ running NOTIFY pageChanged)
    // Why no meeting may start, for the start buttons' hints; empty when one may.
    Q_PROPERTY(QString startBlocker READ startBlocker NOTIFY pageChanged)
    Q_PROPERTY(bool attention READ attention NOTIFY pageChanged)
    // The unfinished setup tasks of the empty state: the task cards of LeftoverList::cards.
    Q_PROPERTY(QVariantList emptyTasks READ emptyTasks NOTIFY pageChanged)
    Q_PROPERTY(QString settingsPane READ settingsPane NOTIFY modalsChanged)
    Q_PROPERTY(QString signInAsk READ signInAsk NOTIFY modalsChanged)
    Q_PROPERTY(bool signInShows READ signInShows NOTIFY modalsChanged)
    Q_PROPERTY(bool escapes READ escapes NOTIFY escapesChanged)
    Q_PROPERTY(bool badge READ badge NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(int badgeTurn READ badgeTurn NOTIFY badgeChanged)
public:
    static inline const QString widthKey = QStringLiteral("sidebarWidth");
    static inline const QString hiddenKey = QStringLiteral("sidebarHidden");
    static inline const QString textScaleKey = QStringLiteral("textScale");

    // Everything given must outlive the model; `defaults` is the standard store when null.
    MainViewModel(MeetingLibrary* library, MeetingModel* meeting, MainSelection* selection, MainActions actions,
                  SettingsContext* settings, RecordingPlayer* player, UserDefaults* defaults = nullptr,
                  Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~MainViewModel() override;

    // The guide's tasks and actions (none until the shell sets them).
    void setGuide(MainGuide guide);
    // Something the page or the tasks depend on changed outside the watched models.
    void refresh();
    QObject* update() const { return update_; }
    void setUpdate(QObject* update);

    MainSelection* selection() const { return selection_; }
    SidebarFooterModel* footer() const { return footer_; }
    MeetingListModel* list() const { return list_; }
    MeetingLibrary* library() const { return library_; }
    MeetingModel* meeting() const { return meeting_; }
    RecordingPlayer* player() const { return player_; }
    SettingsContext* settingsContext() const { return settings_; }
    const MainActions& actions() const { return actions_; }

    QSizeF size() const { return size_; }
    void setSize(QSizeF size);
    bool compact() const { return MainViewLogic::compact(size_.width()); }
    double storedSidebarWidth() const;
    double sidebarWidth() const { return MainViewLogic::sidebarWidth(storedSidebarWidth(), size_.width()); }
    bool sidebarHidden() const;
    bool dragging() const { return dragFrom_.has_value(); }
    QSizeF settingsPanel() const { return MainViewLogic::settingsPanel(size_); }
    QSizeF dropdownList() const { return MainViewLogic::dropdownList(size_); }
    bool listOpen() const { return listOpen_; }

    MainViewLogic::Page page() const { return page_; }
    QString pageName() const;
    const QString& pageId() const { return pageId_; }
    bool pageLive() const { return pageLive_; }
    bool pageRunning() const { return pageRunning_; }
    bool pageHeld() const { return pageHeld_; }
    void setPageHeld(bool held);
    // Starts reading the shown meeting's lines from disk now, for a page about to be made,
    // unless they are a long transcript, which its page reads once the window is made.
    void readPageAhead();
    // The page's view shows all it has to show: false only while a meeting page that the
    // view has built is still reading its lines from the meeting's file (a long transcript's
    // page is ready with its header), or before the view has built it. `pageReadyChanged`
    // tells when it turns.
    bool pageReady() const;
    // The meeting page the view has built, none before it has (or after it went).
    MeetingPageModel* builtPage() const { return builtPage_; }
    QString warningText() const { return warning_.value_or(QString()); }
    const QStringList& ids() const { return ids_; }
    CollectedPage* collected() const { return collected_.get(); }
    const QString& currentTitle() const { return title_; }
    bool running() const;
    QString startBlocker() const;
    bool attention() const;
    QVariantList emptyTasks() const;
    QList<OnboardingLeftover> tasks() const;

    QString settingsPane() const;
    QString signInAsk() const;
    bool signInShows() const;
    // The settings or the sign-in cover the window.
    bool covered() const { return selection_ && (selection_->settings().has_value() || signInShows()); }
    // Escape closes something now.
    bool escapes() const { return escapeTarget() != MainViewLogic::Escape::nothing; }
    MainViewLogic::Escape escapeTarget() const;
    bool badge() const { return badge_; }
    QString badgeText() const;
    int badgeTurn() const { return badgeTurn_; }

    // The island stays quiet while this holds (given whether the window is active).
    bool showsLive(bool windowActive) const;

    // ---- the view's actions -----------------------------------------------------------
    Q_INVOKABLE void toggleList();
    Q_INVOKABLE void closeList();
    // One change of a drag on the resize handle (translation from the drag's start).
    Q_INVOKABLE void dragChanged(double translation);
    Q_INVOKABLE void dragEnded();
    // The handle's double click: the width back to 300.
    Q_INVOKABLE void resetSidebarWidth();
    Q_INVOKABLE void showSidebar();
    // The text-size keys: "larger", "smaller", "reset".
    Q_INVOKABLE void scaleKey(const QString& key);
    // The one Escape: the settings, else the sign-in, else the dropdown.
    Q_INVOKABLE void escape();
    Q_INVOKABLE void closeSettings();
    // A click on the sign-in scrim: closes it unless a sign-in runs.
    Q_INVOKABLE void signInScrim();
    // The sign-in ended (true: signed in): the ask is cleared, then the shell hears.
    Q_INVOKABLE void signInDone(bool success);
    // The settings on the account pane (compact bar, Ctrl+,); nothing when already there.
    Q_INVOKABLE void openAccountSettings();
    Q_INVOKABLE void start();
    Q_INVOKABLE void ask();
    Q_INVOKABLE void copyNotice();
    // An unfinished setup task by identifier: fixed or hidden.
    Q_INVOKABLE void fix(const QString& id);
    Q_INVOKABLE void dismiss(const QString& id);
    void fix(const OnboardingLeftover& leftover);
    // Hands a meeting page built by the view the models, the clock, the calendar and the
    // shell's closures; the view binds the rest.
    Q_INVOKABLE void preparePage(velmo::MeetingPageModel* page);
    // The application became active.
    void applicationActive();

signals:
    void sizeChanged();
    void sidebarChanged();
    void listOpenChanged();
    void pageChanged();
    void shownChanged();
    void modalsChanged();
    void escapesChanged();
    void badgeChanged();
    void updateChanged();
    void pageReadyChanged();

private:
    void setListOpen(bool open);
    void scaleStored();
    void renewNow();
    void attachEditing(MeetingPageModel* page, const QString& id);
    std::optional<OnboardingLeftover> task(const QString& id) const;

    QPointer<MeetingLibrary> library_;
    QPointer<MeetingModel> meeting_;
    QPointer<MainSelection> selection_;
    SidebarFooterModel* footer_ = nullptr;
    MainActions actions_;
    QPointer<SettingsContext> settings_;
    QPointer<RecordingPlayer> player_;
    UserDefaults* defaults_;
    Clock* clock_;
    MainGuide guide_;
    QPointer<QObject> update_;
    MeetingListModel* list_;

    QSizeF size_{1200, 780};
    std::optional<double> dragFrom_;
    bool listOpen_ = false;
    bool badge_ = false;
    int badgeTurn_ = 0;
    double scale_ = 1.0;
    std::optional<Clock::TimerId> badgeTimer_;
    std::optional<Clock::TimerId> nowTimer_;

    MainViewLogic::Page page_ = MainViewLogic::Page::clear;
    QString pageId_;
    bool pageLive_ = false;
    bool pageRunning_ = false;
    bool pageHeld_ = true;
    std::optional<QString> warning_;
    std::optional<QString> live_;
    QStringList ids_;
    QString title_;
    std::unique_ptr<CollectedPage> collected_;
    // The meeting page the view built last, and whether it was ready when last told.
    QPointer<MeetingPageModel> builtPage_;
    bool ready_ = true;
    void readyMayHaveChanged();
};

}  // namespace velmo
