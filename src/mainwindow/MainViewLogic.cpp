/*
 * Makes the main window's decisions from values passed in, keeping no state of its own. For the
 * meeting list, allRows puts the live meeting first, rows narrows a list to the search, and chosen
 * finds the index to show in a list of rows. The rest picks the page, title, warnings and setup
 * tasks, limits the sizes, and maps keys to actions. Many of these functions are chains of early
 * returns, where the order of the tests is the priority.
 */
#include "mainwindow/MainViewLogic.h"

#include "archive/store/MeetingLibrary.h"

#include <algorithm>
#include <cmath>

#include "design/TextScale.h"

namespace velmo {

QList<SavedMeeting> MainViewLogic::allRows(const std::optional<SavedMeeting>& live, const QList<SavedMeeting>& library) {
    if (!live)
        return library;
    QList<SavedMeeting> out;
    out.reserve(library.size() + 1);
    out.append(*live);
    // A stored copy of the live meeting is skipped, so its id is listed once: live 7 with stored 7
    // and 5 gives 7, 5.
    for (const SavedMeeting& m : library)
        if (m.id != live->id)
            out.append(m);
    return out;
}

QList<SavedMeeting> MainViewLogic::rows(const QList<SavedMeeting>& all, const QString& query, const Spoken& spoken) {
    const auto matches = [&](const SavedMeeting& m) { return m.matches(query, spoken ? spoken(m) : nullptr); };
    // Without a search every meeting matches, and the list is shared rather than copied:
    // copying thousands of meetings on each change kept the main thread busy.
    qsizetype kept = 0;
    while (kept < all.size() && matches(all.at(kept)))
        ++kept;
    if (kept == all.size())
        return all;
    // The meeting at kept has already failed, so the loop resumes after it and none is matched
    // twice. For yes, yes, no, yes, kept is 2, the loop starts at 3, and three rows come back.
    QList<SavedMeeting> out = all.first(kept);
    for (qsizetype i = kept + 1; i < all.size(); ++i)
        if (matches(all.at(i)))
            out.append(all.at(i));
    return out;
}

MainViewLogic::Spoken MainViewLogic::spokenIn(const MeetingLibrary* library) {
    // An empty function is a valid result: rows tests for it and then matches without spoken text.
    if (!library)
        return {};
    // The function keeps the bare pointer, so it must not be called after the library is
    // destroyed.
    return [library](const SavedMeeting& m) { return library->spoken(m); };
}

qsizetype MainViewLogic::chosen(const QList<SavedMeeting>& rows, const std::optional<QString>& selected) {
    if (rows.isEmpty())
        return -1;
    if (selected)
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].id == *selected)
                return i;
    // No selection, or one that is not among these rows, such as a meeting the search has filtered
    // out, falls back to the first row.
    return 0;
}

MainViewLogic::Page MainViewLogic::page(bool sideView, bool hasChosenRow, bool libraryEmpty, bool hasLive) {
    if (sideView)
        return Page::collected;
    if (hasChosenRow)
        return Page::meeting;
    // Having no chosen row is not enough for the empty page: a search may match nothing while
    // meetings exist, and that gives the clear page.
    if (libraryEmpty && !hasLive)
        return Page::empty;
    return Page::clear;
}

QString MainViewLogic::currentTitle(const std::optional<SideView>& view, const SavedMeeting* shown,
                                    const Calendar& calendar) {
    if (view) {
        switch (*view) {
        case SideView::todos:
            return QStringLiteral("할 일");
        case SideView::decisions:
            return QStringLiteral("결정 사항");
        case SideView::questions:
            return QStringLiteral("문서로 남길 질문");
        }
    }
    return shown ? shown->displayTitle(calendar) : QStringLiteral("회의");
}

std::optional<QString> MainViewLogic::warning(bool hasLive, const std::optional<QString>& trouble,
                                              const std::optional<QString>& callNote,
                                              const std::optional<QString>& micNote) {
    // Warnings concern a live meeting only; then trouble hides the call note, and the call note
    // hides the microphone note.
    if (!hasLive)
        return std::nullopt;
    if (trouble)
        return trouble;
    if (callNote)
        return callNote;
    return micNote;
}

std::optional<QString> MainViewLogic::stopped(const std::optional<QString>& failure, bool hasLive) {
    return hasLive ? std::nullopt : failure;
}

QList<OnboardingLeftover> MainViewLogic::emptyTasks(const QList<OnboardingLeftover>& all) {
    QList<OnboardingLeftover> out;
    for (const OnboardingLeftover& l : all)
        if (l.kind != OnboardingLeftover::Kind::notify)
            out.append(l);
    return out;
}

QList<OnboardingLeftover> MainViewLogic::sidebarTasks(const QList<OnboardingLeftover>& all, bool anything) {
    QList<OnboardingLeftover> out;
    if (!anything)
        return out;
    // Starts from emptyTasks, so the sidebar leaves out both the notify and the sign-in tasks.
    for (const OnboardingLeftover& l : emptyTasks(all))
        if (l.kind != OnboardingLeftover::Kind::signIn)
            out.append(l);
    return out;
}

bool MainViewLogic::attention(bool syncing, const QList<OnboardingLeftover>& all) {
    // A notify task alone does not raise attention, because emptyTasks drops it.
    return syncing || !emptyTasks(all).isEmpty();
}

MainViewLogic::Fix MainViewLogic::fix(const OnboardingLeftover& leftover) {
    using K = OnboardingLeftover::Kind;
    switch (leftover.kind) {
    case K::connectSource:
    case K::connectNotion:
    case K::connectLinear:
    case K::connectDrive:
        return Fix::connections;
    case K::signIn:
        return Fix::signIn;
    default:
        return Fix::shell;
    }
}

double MainViewLogic::sidebarWidth(double stored, double window) {
    // The finite check is needed because clamp would let a NaN through unchanged.
    const double clamped = std::clamp(std::isfinite(stored) ? stored : defaultSidebarWidth, 220.0, 440.0);
    // The rest of the window keeps 460, but the minimum of 220 wins over that. A stored 400 gives
    // 340 in a window of 800, and 220 in one of 600.
    return std::max(220.0, std::min(window - 460, clamped));
}

MainViewLogic::DragStep MainViewLogic::drag(std::optional<double> from, bool hidden, double shown, double translation,
                                            double window) {
    DragStep step;
    // The translation is added to the width at the drag's start, so the caller must pass the
    // returned start back on later steps. A drag that begins with the sidebar hidden starts from
    // 0.
    step.from = from ? *from : (hidden ? 0.0 : shown);
    const double proposed = step.from + translation;
    step.hidden = proposed < hideBelow;
    // No width is set while hidden. Otherwise it is limited: from 300, a move of 200 in a window
    // of 1200 proposes 500 and stores 440.
    if (!step.hidden)
        step.storedWidth = std::min({window - 460, 440.0, std::max(220.0, proposed)});
    return step;
}

QSizeF MainViewLogic::settingsPanel(QSizeF window) {
    return {std::min(window.width() - 80, 900.0), std::min(window.height() - 110, 660.0)};
}

QSizeF MainViewLogic::dropdownList(QSizeF window) {
    // The minimum height is applied last and wins: a window 300 high leaves 224, which becomes
    // 240.
    return {std::min(window.width() - 24, 360.0), std::max(std::min(window.height() - 52 - 24, 600.0), 240.0)};
}

MainViewLogic::Escape MainViewLogic::escape(bool settings, bool signIn, bool listOpen) {
    if (settings)
        return Escape::settings;
    if (signIn)
        return Escape::signIn;
    if (listOpen)
        return Escape::dropdown;
    return Escape::nothing;
}

MainViewLogic::EscapeRoute MainViewLogic::escapeRoute(bool popupOpen, bool popupClosesOnEscape, bool focusOverView,
                                                      bool viewEscapes) {
    // An open popup settles the matter alone: if it does not close on Escape, the key goes to the
    // focused item and the view is not considered.
    if (popupOpen)
        return popupClosesOnEscape ? EscapeRoute::closePopup : EscapeRoute::focused;
    if (focusOverView)
        return EscapeRoute::focused;
    return viewEscapes ? EscapeRoute::view : EscapeRoute::focused;
}

double MainViewLogic::afterKey(ScaleKey key, double stored) {
    switch (key) {
    case ScaleKey::larger:
        return TextScale::larger(stored);
    case ScaleKey::smaller:
        return TextScale::smaller(stored);
    // Reset leaves the switch for the shared return, so the stored scale plays no part.
    case ScaleKey::reset:
        break;
    }
    return 1.0;
}

std::optional<MainViewLogic::WindowKey> MainViewLogic::windowKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    // Only quit and search ask for this. The scale keys accept Shift, which many layouts need to
    // type a plus, and the keypad, whose keys carry their own modifier.
    const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::KeypadModifier));
    switch (key) {
    case Qt::Key_Q: return plain ? std::optional(WindowKey::quit) : std::nullopt;
    case Qt::Key_K: return plain ? std::optional(WindowKey::search) : std::nullopt;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return WindowKey::larger;
    case Qt::Key_Minus: return WindowKey::smaller;
    case Qt::Key_0: return WindowKey::resetScale;
    case Qt::Key_Comma: return WindowKey::settings;
    }
    return std::nullopt;
}

// Rounded because a product can land just under the whole number: 1.15 times 100 is slightly less
// than 115 in a double, and plain truncation would show 114.
int MainViewLogic::percent(double stored) { return int(std::lround(TextScale::nearest(stored) * 100.0)); }

bool MainViewLogic::showsLive(const Looking& l) {
    // Both optionals are tested before they are compared, so two missing ids do not count as the
    // live meeting being shown.
    return l.windowActive && !l.settings && !l.signIn && !l.sideView && l.live && l.shown && *l.shown == *l.live;
}

}  // namespace velmo
