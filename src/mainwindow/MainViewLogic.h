#pragma once
// The main view's decisions as pure functions over plain values: the rows and the page
// they choose, the title of the compact bar, the layout by width, the sidebar's width and
// its resize drag, the sizes of the modals and the dropdown, which layer Escape closes,
// the window's keys, and whether the user is looking at the live meeting.
#include <QList>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"
#include "meetingpage/window/OnboardingLeftover.h"
#include "meetingpage/window/SideView.h"

namespace velmo {

class MeetingLibrary;

struct MainViewLogic {
    static constexpr double compactBelow = 760;
    static constexpr double defaultSidebarWidth = 300;
    static constexpr double hideBelow = 150;
    static constexpr double badgeMs = 1300;
    static constexpr qint64 nowEveryMs = 30'000;

    // ---- rows and page ----------------------------------------------------------------
    // The live meeting first, then every saved meeting but the live one, in library order.
    static QList<SavedMeeting> allRows(const std::optional<SavedMeeting>& live, const QList<SavedMeeting>& library);
    // Those rows that match the search text (a blank text keeps all); `spoken` gives the
    // texts of the lines a listed meeting left in its file, when they were read.
    using Spoken = std::function<const QString*(const SavedMeeting&)>;
    static QList<SavedMeeting> rows(const QList<SavedMeeting>& all, const QString& query, const Spoken& spoken = {});
    // The texts the library has read of the lines it left in the files (none without one).
    static Spoken spokenIn(const MeetingLibrary* library);
    // The row the page shows: the one selected, else the first; -1 when there is none.
    static qsizetype chosen(const QList<SavedMeeting>& rows, const std::optional<QString>& selected);

    enum class Page { collected, meeting, empty, clear };
    // A side view wins; then the chosen row; then the empty state when nothing exists at
    // all; else a clear page (a search that matches nothing).
    static Page page(bool sideView, bool hasChosenRow, bool libraryEmpty, bool hasLive);

    // The compact bar's title: the side view's name, else the shown meeting's title, else
    // "회의".
    static QString currentTitle(const std::optional<SideView>& view, const SavedMeeting* shown,
                                const Calendar& calendar);

    // The live meeting's warning: its trouble, else the call note, else the microphone note.
    static std::optional<QString> warning(bool hasLive, const std::optional<QString>& trouble,
                                          const std::optional<QString>& callNote,
                                          const std::optional<QString>& micNote);
    // The stopped card's message: the failure while nothing is live.
    static std::optional<QString> stopped(const std::optional<QString>& failure, bool hasLive);

    // ---- setup tasks ------------------------------------------------------------------
    // The sidebar lists the actionable tasks, without sign-in, once anything exists; the
    // empty state lists every actionable task instead.
    static QList<OnboardingLeftover> sidebarTasks(const QList<OnboardingLeftover>& all, bool anything);
    static QList<OnboardingLeftover> emptyTasks(const QList<OnboardingLeftover>& all);
    // The compact bar's warning dot.
    static bool attention(bool syncing, const QList<OnboardingLeftover>& all);
    enum class Fix { connections, signIn, shell };
    static Fix fix(const OnboardingLeftover& leftover);

    // ---- layout -----------------------------------------------------------------------
    static bool compact(double width) { return width < compactBelow; }
    // W: the stored width held to 220…440 and to what leaves the page 460.
    static double sidebarWidth(double stored, double window);

    // One change of a resize drag. `from` is the drag's start width (none at its first
    // change), `hidden` and `shown` the sidebar's state and width W now.
    struct DragStep {
        double from = 0;                    // the start width, kept for the rest of the drag
        bool hidden = false;                // the sidebar's state after this change
        std::optional<double> storedWidth;  // the width to store (none while hidden)
        bool operator==(const DragStep&) const = default;
    };
    static DragStep drag(std::optional<double> from, bool hidden, double shown, double translation, double window);

    // ---- modals, dropdown, Escape -----------------------------------------------------
    static QSizeF settingsPanel(QSizeF window);  // min(W − 80, 900) × min(H − 110, 660)
    static QSizeF dropdownList(QSizeF window);   // min(W − 24, 360) × max(min(H − 76, 600), 240)
    enum class Escape { settings, signIn, dropdown, nothing };
    static Escape escape(bool settings, bool signIn, bool listOpen);
    // The sign-in layer shows only while no settings pane is open.
    static bool signInShows(bool settings, bool signIn) { return signIn && !settings; }
    // Who takes Escape in the window, innermost first: the topmost open popup (a menu,
    // the naming popover, a confirmation) closes when it closes on Escape, else its own
    // items take the key (a rename field); a layer over the whole window that holds the
    // focus (an alert) takes it; then the view closes its settings, sign-in or dropdown;
    // with nothing of these the focused item has it (a title being edited).
    enum class EscapeRoute { closePopup, focused, view };
    static EscapeRoute escapeRoute(bool popupOpen, bool popupClosesOnEscape, bool focusOverView, bool viewEscapes);

    // ---- text size --------------------------------------------------------------------
    enum class ScaleKey { larger, smaller, reset };
    static double afterKey(ScaleKey key, double stored);

    // ---- window keys ------------------------------------------------------------------
    // The window's own key combinations, taken wherever the focus is in the window (a
    // text item would otherwise swallow them). Shift and the keypad count for the symbol
    // keys, whose place differs from layout to layout, never for the letters.
    enum class WindowKey { quit, larger, smaller, resetScale, settings, search };
    static std::optional<WindowKey> windowKey(int key, Qt::KeyboardModifiers modifiers);
    // Whether a window key acts now. While a modal covers the window (the settings, the
    // sign-in, a modal popup) the search key does nothing: its field lies behind the cover,
    // and what is typed there would filter a list nobody sees.
    static bool windowKeyActs(WindowKey key, bool covered) { return key != WindowKey::search || !covered; }
    // The badge's and the usage event's number: the nearest step × 100, rounded.
    static int percent(double stored);

    // ---- the island's quiet test ------------------------------------------------------
    struct Looking {
        bool windowActive = false;
        bool settings = false;
        bool signIn = false;
        bool sideView = false;
        std::optional<QString> live;  // the live meeting's identifier
        std::optional<QString> shown;  // the meeting the page shows (chosen among the matching rows)
    };
    // The window is active, nothing lies over the page, and the page shows the live meeting.
    static bool showsLive(const Looking& l);
};

}  // namespace velmo
