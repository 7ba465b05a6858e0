/*
 * Turns the library, the live meeting, the selection and the stored settings into what the main
 * window shows. Signals from those models lead mostly to `refresh()`, which recomputes the rows,
 * the chosen page and the flags through the pure functions of `MainViewLogic`, hands the results
 * to the list and footer models, and then tells the view. Sidebar and text-size actions only write
 * to the defaults store; its change signal comes back here and updates the view, so a write from
 * elsewhere has the same effect. Modals live in the selection, and Escape closes one layer at a
 * time. A page built by the view must pass through `preparePage()`, after which its progress
 * decides whether the window counts as ready.
 */
#include "mainwindow/MainViewModel.h"

#include <QGuiApplication>
#include <cmath>

#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "archive/presentation/Text.h"
#include "archive/store/MeetingLibrary.h"
#include "design/TextScale.h"
#include "mainwindow/CollectedPage.h"
#include "mainwindow/MeetingListModel.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/transcript/SpeakerEditing.h"
#include "meetingpage/window/MainCalendar.h"
#include "onboarding/LeftoverList.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"

namespace velmo {

MainViewModel::MainViewModel(MeetingLibrary* library, MeetingModel* meeting, MainSelection* selection,
                             MainActions actions, SettingsContext* settings, RecordingPlayer* player,
                             UserDefaults* defaults, Clock* clock, QObject* parent)
    : QObject(parent), library_(library), meeting_(meeting), selection_(selection), actions_(std::move(actions)),
      settings_(settings), player_(player), defaults_(defaults ? defaults : &UserDefaults::standard()),
      clock_(clock ? clock : Clock::system()) {
    // The list is given `defaults_` and `clock_`, not the raw arguments, which may be null.
    list_ = new MeetingListModel(library, selection, defaults_, clock_, this);
    // The start bar's button and the stopped card act through the shell's closures.
    list_->actions = actions_;
    footer_ = new SidebarFooterModel(selection, nullptr, this);
    footer_->setDefaults(defaults_);
    // The footer passes the task itself, so this goes straight to the overload that takes a
    // leftover, with no lookup by identifier.
    footer_->fix = [this](const OnboardingLeftover& l) { fix(l); };
    footer_->dismiss = [this](const OnboardingLeftover& l) {
        if (guide_.dismiss)
            guide_.dismiss(l);
        refresh();
    };
    scale_ = TextScale::stored(*defaults_);

    // Choosing a meeting also closes the dropdown it may have been chosen from; with the dropdown
    // closed already, `setListOpen` returns without a signal.
    connect(selection_, &MainSelection::idChanged, this, [this] {
        setListOpen(false);
        refresh();
    });
    connect(selection_, &MainSelection::viewChanged, this, [this] {
        setListOpen(false);
        refresh();
    });
    connect(selection_, &MainSelection::queryChanged, this, &MainViewModel::refresh);
    connect(selection_, &MainSelection::settingsChanged, this, [this] {
        // Playback stops when the settings open; closing them leaves the player alone.
        if (selection_->settings() && player_)
            player_->stop();
        emit modalsChanged();
        emit escapesChanged();
    });
    // Whether the sign-in shows depends on the settings as well, so this signal and the one above
    // both announce the modals and the Escape state.
    connect(selection_, &MainSelection::signInChanged, this, [this] {
        emit modalsChanged();
        emit escapesChanged();
    });
    if (library_) {
        // `spokenRead` is the second half of a search: `refresh()` asks for the transcripts, and
        // this signal runs it again so that the rows can match on them.
        connect(library_, &MeetingLibrary::meetingsChanged, this, &MainViewModel::refresh);
        connect(library_, &MeetingLibrary::spokenRead, this, &MainViewModel::refresh);
    }
    if (meeting_) {
        // These signals share one signature, so one loop connects them; each leads to a full
        // refresh rather than a partial update.
        for (auto sig : {&MeetingModel::stateChanged, &MeetingModel::recordChanged, &MeetingModel::troubleChanged,
                         &MeetingModel::micNoteChanged, &MeetingModel::callNoteChanged, &MeetingModel::blocksChanged,
                         &MeetingModel::startBlockerChanged})
            connect(meeting_, sig, this, &MainViewModel::refresh);
    }
    // The setters for the sidebar and the text size emit nothing for the stored value themselves.
    // The view learns of it here, whoever wrote the key.
    connect(defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == textScaleKey)
            scaleStored();
        else if (key == widthKey || key == hiddenKey)
            emit sidebarChanged();
    });
    // The cast gives null when there is no application object or only a non-GUI one; the model
    // then works without the activation signal.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationActive();
        });
    renewNow();
    refresh();
}

// Both callbacks capture `this`, so a timer left pending in the clock, which outlives the model,
// would run on a destroyed object.
MainViewModel::~MainViewModel() {
    if (badgeTimer_)
        clock_->cancel(*badgeTimer_);
    if (nowTimer_)
        clock_->cancel(*nowTimer_);
}

void MainViewModel::setGuide(MainGuide guide) {
    guide_ = std::move(guide);
    refresh();
}

void MainViewModel::renewNow() {
    // The list's relative dates follow a clock that ticks every 30 s.
    list_->setNow(clock_->now());
    // Each callback arms the next one. The identifier is cleared first because that timer has
    // fired, so `nowTimer_` only ever names a pending timer for the destructor to cancel.
    nowTimer_ = clock_->callAfter(MainViewLogic::nowEveryMs, [this] {
        nowTimer_.reset();
        renewNow();
    });
}

// ---- page -------------------------------------------------------------------------------

void MainViewModel::setUpdate(QObject* update) {
    if (update_ == update)
        return;
    update_ = update;
    emit updateChanged();
}

// Everything is read anew on each call and nothing is patched, so it may be called at any time and
// from any signal. Each source may be absent (the guarded pointers turn null when their object
// goes) and then counts as empty.
void MainViewModel::refresh() {
    const QList<SavedMeeting> library = library_ ? library_->meetings() : QList<SavedMeeting>{};
    const std::optional<SavedMeeting> live = meeting_ ? meeting_->live() : std::nullopt;
    const QString query = selection_ ? selection_->query() : QString();
    // A search looks into the transcripts too: those the list left in the files are read
    // for it on a worker, and the rows follow when they come.
    if (library_ && !text::trimBlanks(query).isEmpty())
        library_->readSpoken();
    const QList<SavedMeeting> rows = MainViewLogic::rows(MainViewLogic::allRows(live, library), query, MainViewLogic::spokenIn(library_));
    const std::optional<SideView> view = selection_ ? selection_->view() : std::nullopt;
    // The selection is looked up among the rows left by the search, not among all meetings, so a
    // selected meeting that the query filters out is not the one shown.
    const qsizetype chosen = MainViewLogic::chosen(rows, selection_ ? selection_->id() : std::nullopt);
    // Points into the local `rows`, so it is valid only within this call; what must last, the
    // identifier and the title, is copied into members.
    const SavedMeeting* shown = chosen >= 0 ? &rows[chosen] : nullptr;

    live_ = live ? std::optional(live->id) : std::nullopt;
    warning_ = meeting_ ? MainViewLogic::warning(live.has_value(), meeting_->trouble(), meeting_->callNote(),
                                                 meeting_->micNote())
                        : std::nullopt;
    const MeetingState state = meeting_ ? meeting_->state() : MeetingState::idle();
    list_->setLiveMeeting(live);
    list_->setLive(live_, warning_, state.isPaused());
    list_->setStopped(MainViewLogic::stopped(state.isFailed() ? std::optional(state.text) : std::nullopt, live.has_value()));
    // The flag tells the list that the blocker is the model's own wait text rather than some other
    // reason. Without a meeting model the blocker is empty and the flag false.
    list_->setStartBlocker(startBlocker(), meeting_ && meeting_->startBlocker() == meeting_->startWait());
    // The sidebar's start button dims while a meeting runs, as the compact bars' do.
    list_->setRunning(running());

    const MainViewLogic::Page page = MainViewLogic::page(view.has_value(), shown != nullptr, library.isEmpty(), live.has_value());
    const QString pageId = shown ? shown->id : QString();
    // Compared before `page_` and `pageId_` are overwritten below; afterwards the difference could
    // no longer be seen.
    const bool shownMoved = page != page_ || pageId != pageId_;
    page_ = page;
    pageId_ = pageId;
    // With meeting L live and running and the page on saved meeting A, `pageLive_` is false and
    // `pageRunning_` true; with the page on L it is the other way round.
    pageLive_ = shown && live_ && shown->id == *live_;
    pageRunning_ = running() && !pageLive_;
    ids_.clear();
    for (const SavedMeeting& m : rows)
        ids_.append(m.id);
    title_ = MainViewLogic::currentTitle(view, shown, MainCalendar::shared());
    footer_->setLeftovers(MainViewLogic::sidebarTasks(tasks(), !library.isEmpty()));
    // A collected page is rebuilt when the side view changes.
    if (!view)
        collected_.reset();
    else if (!collected_ || collected_->view() != *view)
        collected_ = std::make_unique<CollectedPage>(*view, library_, selection_, clock_);
    // This model's own signals come only after all its fields are set, so a handler reads one
    // consistent state. `pageChanged` is sent on every refresh, `shownChanged` only on a move, and
    // readiness is checked last because it depends on the page and its identifier.
    if (shownMoved)
        emit shownChanged();
    emit pageChanged();
    readyMayHaveChanged();
}

// The switch has no default, so a compiler can warn when a page kind is added without a name.
QString MainViewModel::pageName() const {
    switch (page_) {
    case MainViewLogic::Page::collected:
        return QStringLiteral("collected");
    case MainViewLogic::Page::meeting:
        return QStringLiteral("meeting");
    case MainViewLogic::Page::empty:
        return QStringLiteral("empty");
    case MainViewLogic::Page::clear:
        break;
    }
    return QStringLiteral("clear");
}

bool MainViewModel::running() const { return meeting_ && meeting_->isRunning(); }

QString MainViewModel::startBlocker() const { return meeting_ ? meeting_->startBlocker() : QString(); }

QList<OnboardingLeftover> MainViewModel::tasks() const { return guide_.tasks ? guide_.tasks() : QList<OnboardingLeftover>{}; }

bool MainViewModel::attention() const {
    return MainViewLogic::attention(guide_.syncing && guide_.syncing(), tasks());
}

QVariantList MainViewModel::emptyTasks() const { return LeftoverList::cards(MainViewLogic::emptyTasks(tasks())); }

// The task list is fetched afresh, so an identifier the view still holds for a finished task finds
// nothing. The match is returned by value because the list is a temporary.
std::optional<OnboardingLeftover> MainViewModel::task(const QString& id) const {
    for (const OnboardingLeftover& l : tasks())
        if (l.identifier() == id)
            return l;
    return std::nullopt;
}

// Follows the same path as `refresh()` from rows to chosen row but stores nothing and emits
// nothing. The search text counts here too: a query that hides the live meeting makes another row
// the shown one. With nothing live, both identifiers stay empty and the rows are not computed.
bool MainViewModel::showsLive(bool windowActive) const {
    MainViewLogic::Looking l;
    l.windowActive = windowActive;
    l.settings = selection_ && selection_->settings().has_value();
    l.signIn = selection_ && selection_->signIn().has_value();
    l.sideView = selection_ && selection_->view().has_value();
    // Read afresh: the island asks between the view's refreshes.
    const std::optional<SavedMeeting> live = meeting_ ? meeting_->live() : std::nullopt;
    if (live) {
        l.live = live->id;
        const QList<SavedMeeting> rows = MainViewLogic::rows(
            MainViewLogic::allRows(live, library_ ? library_->meetings() : QList<SavedMeeting>{}),
            selection_ ? selection_->query() : QString(), MainViewLogic::spokenIn(library_));
        const qsizetype chosen = MainViewLogic::chosen(rows, selection_ ? selection_->id() : std::nullopt);
        if (chosen >= 0)
            l.shown = rows[chosen].id;
    }
    return MainViewLogic::showsLive(l);
}

// ---- layout -----------------------------------------------------------------------------

void MainViewModel::setSize(QSizeF size) {
    if (size == size_)
        return;
    // Must be read before `size_` changes, since `compact()` is derived from it. Going from 700 to
    // 800 crosses the limit of 760 and closes the dropdown; 760 itself already counts as wide.
    const bool wasCompact = compact();
    size_ = size;
    // Turning wide closes the dropdown; turning compact does not open it.
    if (wasCompact && !compact())
        setListOpen(false);
    // The compact dropdown's footer has no account rows.
    footer_->setCompact(compact());
    emit sizeChanged();
    // The sidebar's width is computed from the stored width and the window's, so a resize can
    // change it with nothing written.
    emit sidebarChanged();
}

// The width as stored, not yet fitted to the window; `sidebarWidth()` does that on each read, so a
// narrow window does not overwrite the user's choice.
double MainViewModel::storedSidebarWidth() const {
    return defaults_->doubleValue(widthKey).value_or(MainViewLogic::defaultSidebarWidth);
}

bool MainViewModel::sidebarHidden() const { return defaults_->boolValue(hiddenKey).value_or(false); }

// The only place that changes `listOpen_`. An open dropdown is something Escape can close, hence
// the second signal.
void MainViewModel::setListOpen(bool open) {
    if (open == listOpen_)
        return;
    listOpen_ = open;
    emit listOpenChanged();
    emit escapesChanged();
}

void MainViewModel::toggleList() { setListOpen(!listOpen_); }

void MainViewModel::closeList() { setListOpen(false); }

// `translation` counts from the drag's start, not from the previous change, so the start width is
// kept in `dragFrom_` and handed to each step. Adding the translation to the current width instead
// would count earlier movement again.
void MainViewModel::dragChanged(double translation) {
    const MainViewLogic::DragStep step =
        MainViewLogic::drag(dragFrom_, sidebarHidden(), sidebarWidth(), translation, size_.width());
    // Taken before `dragFrom_` is set, as an empty start width is the only mark of a drag's first
    // change.
    const bool started = !dragFrom_;
    dragFrom_ = step.from;
    if (step.hidden != sidebarHidden())
        defaults_->set(hiddenKey, step.hidden);
    // No width comes with a hidden sidebar, so the last one stored survives and is there when the
    // sidebar is shown again.
    if (step.storedWidth)
        defaults_->set(widthKey, *step.storedWidth);
    // `dragging` has just turned true, which the view must hear even if this change stored nothing
    // new.
    if (started)
        emit sidebarChanged();
}

// Nothing is left to save, since each change was stored as it came; only the dragging state ends.
// A call without a drag does nothing.
void MainViewModel::dragEnded() {
    if (!dragFrom_)
        return;
    dragFrom_.reset();
    emit sidebarChanged();
}

void MainViewModel::resetSidebarWidth() { defaults_->set(widthKey, MainViewLogic::defaultSidebarWidth); }

void MainViewModel::showSidebar() { defaults_->set(hiddenKey, false); }

// ---- text size --------------------------------------------------------------------------

void MainViewModel::scaleKey(const QString& key) {
    // Any text other than "larger" or "smaller" counts as a reset.
    const MainViewLogic::ScaleKey k = key == QLatin1String("larger")    ? MainViewLogic::ScaleKey::larger
                                      : key == QLatin1String("smaller") ? MainViewLogic::ScaleKey::smaller
                                                                        : MainViewLogic::ScaleKey::reset;
    defaults_->set(textScaleKey, MainViewLogic::afterKey(k, TextScale::stored(*defaults_)));
}

void MainViewModel::scaleStored() {
    // Any writer of the key counts; writing the value it already had does not.
    const double now = TextScale::stored(*defaults_);
    if (now == scale_)
        return;
    scale_ = now;
    Analytics::send(AnalyticsEvent::textSizeChanged(MainViewLogic::percent(now)));
    badge_ = true;
    // Counts every change, also one made while the badge is already up, when `badge_` stays true
    // and alone would show the view no difference.
    ++badgeTurn_;
    // A new change restarts the badge's time: with changes at 0 and 1000 ms it goes at 2300 ms.
    // Were the first timer left running, it would hide the badge at 1300 ms.
    if (badgeTimer_)
        clock_->cancel(*badgeTimer_);
    badgeTimer_ = clock_->callAfterContinuous(qint64(MainViewLogic::badgeMs), [this] {
        badgeTimer_.reset();
        badge_ = false;
        emit badgeChanged();
    });
    emit badgeChanged();
}

QString MainViewModel::badgeText() const { return QStringLiteral("글자 크기 ") + TextScale::percent(scale_); }

// ---- modals -----------------------------------------------------------------------------

QString MainViewModel::settingsPane() const {
    return selection_ && selection_->settings() ? SettingsPanes::rawValue(*selection_->settings()) : QString();
}

QString MainViewModel::signInAsk() const {
    return selection_ && selection_->signIn() ? *selection_->signIn() : QString();
}

bool MainViewModel::signInShows() const {
    return selection_ && MainViewLogic::signInShows(selection_->settings().has_value(), selection_->signIn().has_value());
}

MainViewLogic::Escape MainViewModel::escapeTarget() const {
    if (!selection_)
        return MainViewLogic::Escape::nothing;
    // An open dropdown counts only in the compact layout; in a wide window `listOpen_` may be
    // true, and Escape must not be spent on it.
    return MainViewLogic::escape(selection_->settings().has_value(), selection_->signIn().has_value(),
                                 listOpen_ && compact());
}

// Closes one layer per call, so with the settings open over a pending sign-in, a second Escape is
// needed for the sign-in.
void MainViewModel::escape() {
    switch (escapeTarget()) {
    case MainViewLogic::Escape::settings:
        closeSettings();
        break;
    case MainViewLogic::Escape::signIn:
        // A running browser sign-in is cancelled before the modal finishes.
        if (VelmoAccount::shared()->phase().isSigningIn())
            VelmoAccount::shared()->cancelSignIn();
        signInDone(false);
        break;
    case MainViewLogic::Escape::dropdown:
        setListOpen(false);
        break;
    case MainViewLogic::Escape::nothing:
        break;
    }
}

void MainViewModel::closeSettings() {
    if (selection_)
        selection_->setSettings(std::nullopt);
}

// Unlike Escape, a click beside the modal does not cancel a running sign-in; it is ignored.
void MainViewModel::signInScrim() {
    if (VelmoAccount::shared()->phase().isSigningIn())
        return;
    signInDone(false);
}

// The ask is cleared before the closure runs, so if the closure sets a new one, it is not wiped
// here.
void MainViewModel::signInDone(bool success) {
    if (selection_)
        selection_->setSignIn(std::nullopt);
    if (actions_.afterSignIn)
        actions_.afterSignIn(success);
}

void MainViewModel::openAccountSettings() {
    if (selection_)
        selection_->setSettings(SettingsPane::account);
}

// ---- actions ----------------------------------------------------------------------------

void MainViewModel::start() {
    if (actions_.start)
        actions_.start();
}

void MainViewModel::ask() {
    if (actions_.ask)
        actions_.ask();
}

void MainViewModel::copyNotice() {
    if (actions_.copyNotice)
        actions_.copyNotice();
}

void MainViewModel::fix(const QString& id) {
    if (const std::optional<OnboardingLeftover> l = task(id))
        fix(*l);
}

// Two kinds of task are fixed inside the window by opening a modal through the selection, whose
// signals update the view; the rest go to the shell's closure.
void MainViewModel::fix(const OnboardingLeftover& leftover) {
    switch (MainViewLogic::fix(leftover)) {
    case MainViewLogic::Fix::connections:
        if (selection_)
            selection_->setSettings(SettingsPane::connections);
        break;
    case MainViewLogic::Fix::signIn:
        if (selection_)
            selection_->setSignIn(QStringLiteral("card"));
        break;
    case MainViewLogic::Fix::shell:
        if (actions_.fixLeftover)
            actions_.fixLeftover(leftover);
        break;
    }
}

void MainViewModel::dismiss(const QString& id) {
    const std::optional<OnboardingLeftover> l = task(id);
    if (l && guide_.dismiss)
        guide_.dismiss(*l);
    // Runs even when the identifier is unknown, so a card for a task that no longer exists goes
    // from the view.
    refresh();
}

// May be called again with the same page: the models are set again and the speaker editing is
// attached for the meeting the page has now.
void MainViewModel::preparePage(MeetingPageModel* page) {
    if (!page)
        return;
    page->setLibrary(library_);
    page->setMeetingModel(meeting_);
    page->setSelection(selection_);
    page->setPlayer(player_);
    page->setClock(clock_);
    page->setCalendar(MainCalendar::shared());
    page->setActions(actions_);
    attachEditing(page, page->meetingId());
    // Only a different page is connected; connecting the same one again would run each handler
    // twice.
    if (builtPage_ != page) {
        // Drops the old page's connections to this model, so its late signals no longer reach it.
        // The connection that deletes a page with its holder has the page as receiver and stays.
        if (builtPage_)
            disconnect(builtPage_, nullptr, this, nullptr);
        builtPage_ = page;
        connect(page, &MeetingPageModel::completeChanged, this, &MainViewModel::readyMayHaveChanged);
        connect(page, &MeetingPageModel::inputsChanged, this, &MainViewModel::readyMayHaveChanged);
        connect(page, &MeetingPageModel::meetingChanged, this, &MainViewModel::readyMayHaveChanged);
        // `QPointer` is already null when `destroyed` is emitted, so the check sees no built page;
        // a held meeting page then counts as not ready.
        connect(page, &QObject::destroyed, this, &MainViewModel::readyMayHaveChanged);
        // The page's model goes first when the item holding it and the page's views goes,
        // while those views are still whole: they let go of it in order. Gone after them
        // (as the holder's later child), it would find rows of the page's list still there,
        // which Qt lets go later, still holding it, and their bindings would run again inside
        // items half gone, which the script engine does not survive.
        if (QObject* holder = page->parent())
            connect(holder, &QObject::destroyed, page, [page] { delete page; });
    }
    readyMayHaveChanged();
}

bool MainViewModel::pageReady() const {
    if (!pageHeld_ || page_ != MainViewLogic::Page::meeting)
        return true;
    // A long transcript comes later whatever the window waits: the page is as ready as it
    // gets with its header and the line saying the transcript is coming.
    return builtPage_ && builtPage_->meetingId() == pageId_ && (builtPage_->complete() || builtPage_->linesComing());
}

// Called after anything that readiness depends on, and emits only when the answer turns. `ready_`
// is set before the signal, so a handler that leads back here finds nothing to do.
void MainViewModel::readyMayHaveChanged() {
    const bool ready = pageReady();
    if (ready == ready_)
        return;
    ready_ = ready;
    emit pageReadyChanged();
}

void MainViewModel::attachEditing(MeetingPageModel* page, const QString& id) {
    // The speakers of the page's meeting are named through the live-meeting model and
    // the remembered people of the library's vault.
    if (meeting_ && !id.isEmpty())
        page->setEditing(speakerEditingFor(meeting_, library_ ? library_->vault() : nullptr, id));
}

void MainViewModel::applicationActive() {
    // The permissions are renewed first, so the refresh below asks for the tasks after that.
    if (guide_.refreshPermissions)
        guide_.refreshPermissions();
    refresh();
}

// Works on the page chosen by the last `refresh()`, and does nothing unless that is a saved
// meeting.
void MainViewModel::readPageAhead() {
    if (!library_ || page_ != MainViewLogic::Page::meeting || pageLive_ || pageId_.isEmpty())
        return;
    // A long transcript's read would run beside the window's making, the reading thread and
    // the main thread taking turns at the allocator's two shared arenas, and the window
    // would wait for it: its page reads it once the window is made, and shows without it
    // meanwhile.
    const SavedMeeting* m = library_->find(pageId_);
    if (m && MeetingPageModel::comesLater(*m))
        return;
    library_->readAhead(pageId_);
}

void MainViewModel::setPageHeld(bool held) {
    if (pageHeld_ == held)
        return;
    pageHeld_ = held;
    // `pageHeld` is announced by `shownChanged`, so it is sent although page and identifier are
    // the same. Letting the page go makes the window count as ready; holding a meeting page again
    // makes it wait until the view has built one.
    emit shownChanged();
    readyMayHaveChanged();
}

}  // namespace velmo
