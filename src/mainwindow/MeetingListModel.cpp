#include "mainwindow/MeetingListModel.h"

#include <algorithm>

#include "analytics/Analytics.h"
#include "mainwindow/MainViewLogic.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/window/Collected.h"
#include "meetingpage/window/MainCalendar.h"

namespace velmo {

using Item = MeetingListLogic::Item;

MeetingListModel::MeetingListModel(MeetingLibrary* library, MainSelection* selection, UserDefaults* defaults,
                                   Clock* clock, QObject* parent)
    : QAbstractListModel(parent), library_(library), selection_(selection),
      defaults_(defaults ? defaults : &UserDefaults::standard()), clock_(clock ? clock : Clock::system()),
      now_(clock_->now()) {
    pinsOpen_ = defaults_->boolOr(pinsOpenKey, true);
    if (library) {
        connect(library, &MeetingLibrary::meetingsChanged, this, &MeetingListModel::rebuild);
        connect(library, &MeetingLibrary::spokenRead, this, &MeetingListModel::rebuild);
        // An ended meeting kept only where a restart loses it says so on its row.
        connect(library, &MeetingLibrary::keptForNow, this, &MeetingListModel::rebuild);
        connect(library, &MeetingLibrary::unsavedChanged, this, &MeetingListModel::rebuild);
        connect(library, &MeetingLibrary::lostChanged, this, &MeetingListModel::rebuild);
        // A meeting a crash cut off reads as being put in order while the repair runs.
        connect(library, &MeetingLibrary::recoveryBegan, this, &MeetingListModel::rebuild);
        connect(library, &MeetingLibrary::recovered, this, &MeetingListModel::rebuild);
    }
    if (selection) {
        connect(selection, &MainSelection::idChanged, this, &MeetingListModel::reveal);
        connect(selection, &MainSelection::viewChanged, this, &MeetingListModel::rebuild);
        connect(selection, &MainSelection::queryChanged, this, &MeetingListModel::rebuild);
    }
    openPending_ = true;
    rebuild();
}

void MeetingListModel::reveal() {
    openPending_ = scrollPending_ = true;
    rebuild();
    scrollToSelected();
}

void MeetingListModel::scrollToSelected() {
    if (!scrollPending_ || openPending_)
        return;
    const int row = selectedIndex();
    if (row < 0)
        return;
    scrollPending_ = false;
    emit revealRow(row);
}

void MeetingListModel::setLive(const std::optional<QString>& id, const std::optional<QString>& warning, bool paused) {
    live_ = id;
    warning_ = warning;
    paused_ = id.has_value() && paused;
    rebuild();
}

void MeetingListModel::setStopped(const std::optional<QString>& message) {
    stopped_ = message;
    rebuild();
}

void MeetingListModel::setRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    emit runningChanged();
}

void MeetingListModel::setStartBlocker(const QString& reason, bool waits) {
    waits = waits && !reason.isEmpty();
    if (startBlocker_ == reason && startWaits_ == waits)
        return;
    startBlocker_ = reason;
    startWaits_ = waits;
    emit startBlockerChanged();
}

void MeetingListModel::start() {
    if (!running_ && startBlocker_.isEmpty() && actions.start)
        actions.start();
}

void MeetingListModel::dismissFailure() {
    if (actions.dismissFailure)
        actions.dismissFailure();
}

void MeetingListModel::readLost() {
    if (library_)
        library_->forgetLost();
}

QList<MeetingListLogic::LostMeeting> MeetingListModel::lostMeetings() const {
    QList<MeetingListLogic::LostMeeting> lost;
    if (library_)
        for (const MeetingLibrary::Lost& l : library_->lostAtRestart())
            lost.append({l.start, l.listed, l.changesNotKept});
    return lost;
}

std::optional<QString> MeetingListModel::keptForNowWarning(const SavedMeeting* meeting) const {
    if (meeting && library_ && library_->isKeptForNow(meeting->id))
        return MeetingModel::keptForNowText(library_->writeError(meeting->id));
    return std::nullopt;
}

void MeetingListModel::setNow(const QDateTime& now) {
    now_ = now;
    rebuild();
}

const SavedMeeting* MeetingListModel::meeting(const QString& id) const {
    if (liveMeeting_ && live_ && liveMeeting_->id == id && *live_ == id)
        return &*liveMeeting_;
    return library_ ? library_->find(id) : nullptr;
}

void MeetingListModel::openSelectedGroup() {
    if (!library_ || !selection_ || !openPending_)
        return;
    const std::optional<QString> id = selection_->id();
    if (auto title = MeetingListLogic::groupToOpen(id, library_->meetings(), live_, now_, MainCalendar::shared()))
        opened_.insert(*title);
    // The live meeting and one the library has not listed yet belong to no dated group:
    // their group opens when they get one (the meeting ends, the folder is read).
    openPending_ = id && (!library_->find(*id) || (live_ && *live_ == *id));
}

void MeetingListModel::rebuild() {
    openSelectedGroup();
    MeetingListLogic::Input in;
    in.all = library_ ? library_->meetings() : QList<SavedMeeting>{};
    in.query = selection_ ? selection_->query() : QString();
    // The live meeting leads the list. Read without detaching: a list shared with the
    // library is copied only when the live meeting has to move, or is not in the library
    // yet (nothing of it is written until it hears or records something).
    if (live_) {
        const auto at = std::find_if(in.all.cbegin(), in.all.cend(), [this](const SavedMeeting& m) { return m.id == *live_; });
        if (at == in.all.cend()) {
            if (liveMeeting_ && liveMeeting_->id == *live_)
                in.all.prepend(*liveMeeting_);
        } else if (at != in.all.cbegin()) {
            in.all.move(at - in.all.cbegin(), 0);
        }
    }
    // Shared with the whole list while every meeting matches, the live one first.
    in.rows = MainViewLogic::rows(in.all, in.query, MainViewLogic::spokenIn(library_));
    in.live = live_;
    in.now = now_;
    in.stopped = live_ ? std::nullopt : stopped_;
    if (const QList<MeetingListLogic::LostMeeting> lost = lostMeetings(); !lost.isEmpty()) {
        in.lost = MeetingListLogic::lostText(lost, MainCalendar::shared());
        in.lostHeading = MeetingListLogic::lostHeading(lost);
    }
    if (selection_) {
        in.selectedId = selection_->id();
        in.view = selection_->view();
    }
    in.opened = opened_;
    in.pinsOpen = pinsOpen_;
    const QList<Item> next = MeetingListLogic::items(in, MainCalendar::shared());
    if (next == items_) {
        // The same rows may still read differently: a renamed meeting, the live meeting's
        // minutes and questions, notes that arrived. Only those rows are told.
        const QList<QVariantList> texts = shownTexts();
        for (int row = 0; row < texts.size() && row < shown_.size(); ++row) {
            if (texts[row] == shown_[row])
                continue;
            QList<int> roles;
            for (qsizetype i = 0; i < texts[row].size(); ++i)
                if (texts[row][i] != shown_[row].value(i))
                    roles.append(computedRoles[i]);
            shown_[row] = texts[row];
            emit dataChanged(index(row), index(row), roles);
        }
        return;
    }
    beginResetModel();
    items_ = next;
    shown_ = shownTexts();
    endResetModel();
    emit rebuilt();
    scrollToSelected();
}

int MeetingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant MeetingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const Item& it = items_[index.row()];
    static const char* kinds[] = {"sideView", "pinHeader", "empty", "header", "foldHeader", "row", "stopped", "lost"};
    switch (role) {
    case KindRole: return QString::fromLatin1(kinds[int(it.kind)]);
    case KeyRole: return it.key;
    case CountRole: return it.count ? QVariant(*it.count) : QVariant();
    case OpenRole: return it.open;
    case FirstRole: return it.first;
    case ViewRole: return it.view ? SideViews::rawValue(*it.view) : QString();
    case MeetingRole: return it.id;
    case FullRole: return it.full;
    case GlideRole: return it.glide;
    case LiveRole: return it.live;
    case SelectedRole: return it.selected;
    case CollapsedRole: return it.collapsed;
    case HeadingRole: return it.heading;
    }
    return computed(role, it, it.kind == Item::Kind::row ? meeting(it.id) : nullptr);
}

bool MeetingListModel::repairing(const Item& it, const SavedMeeting* m) const {
    return m && !it.live && library_ && library_->isRepairing(m->id);
}

QVariant MeetingListModel::computed(int role, const Item& it, const SavedMeeting* m) const {
    const Calendar calendar = MainCalendar::shared();
    switch (role) {
    case TitleRole:
        if (m)
            return m->displayTitle(calendar);
        return it.title;
    case DateRole: return m ? SavedMeeting::format(QStringLiteral("M월 d일"), m->start, calendar) : QString();
    case MetaRole: return m ? MeetingListLogic::meta(*m, repairing(it, m), now_, calendar) : QString();
    case LineRole:
        if (m)
            if (auto line = MeetingListLogic::statusLine(*m, it.live, it.live ? warning_ : keptForNowWarning(m),
                                                         it.live && paused_, repairing(it, m)))
                return *line;
        return QString();
    case PinLabelRole: return m ? MeetingListLogic::pinLabel(*m) : QString();
    // The live row carries the meeting's warning, an ended one kept only for now its own:
    // the dot and the line turn to the warning colour.
    case WarnRole: return it.live ? warning_.has_value() : keptForNowWarning(m).has_value();
    case PausedRole: return it.live && paused_;
    // The notes of an ended meeting are still being written: the line shimmers.
    case WritingRole: return m && !it.live && m->notes == SavedMeeting::Notes::waiting;
    }
    return {};
}

QList<QVariantList> MeetingListModel::shownTexts() const {
    // Only the meetings the items show are looked up (the folded groups' are not among
    // them): one pass over the library, without a table of all of it.
    QHash<QString, const SavedMeeting*> byId;
    for (const Item& it : items_)
        if (it.kind == Item::Kind::row)
            byId.insert(it.id, nullptr);
    if (library_ && !byId.isEmpty()) {
        qsizetype left = byId.size();
        for (const SavedMeeting& m : library_->meetings()) {
            const auto at = byId.find(m.id);
            if (at == byId.end() || *at)
                continue;
            *at = &m;
            if (--left == 0)
                break;
        }
    }
    // The live meeting reads as it stands now, whether or not the library has it yet.
    if (liveMeeting_ && live_ && liveMeeting_->id == *live_ && byId.contains(*live_))
        byId.insert(*live_, &*liveMeeting_);
    QList<QVariantList> out;
    out.reserve(items_.size());
    for (const Item& it : items_) {
        const SavedMeeting* m = it.kind == Item::Kind::row ? byId.value(it.id) : nullptr;
        QVariantList values;
        values.reserve(std::size(computedRoles));
        for (int role : computedRoles)
            values.append(computed(role, it, m));
        out.append(values);
    }
    return out;
}

QHash<int, QByteArray> MeetingListModel::roleNames() const {
    return {{KindRole, "kind"},       {KeyRole, "key"},           {TitleRole, "title"},     {CountRole, "count"},
            {OpenRole, "open"},       {FirstRole, "first"},       {ViewRole, "sideView"},       {MeetingRole, "meetingId"},
            {FullRole, "full"},       {GlideRole, "glide"},       {LiveRole, "live"},       {SelectedRole, "selected"},
            {CollapsedRole, "collapsed"}, {DateRole, "date"},     {MetaRole, "meta"},       {LineRole, "line"},
            {PinLabelRole, "pinLabel"}, {WarnRole, "warn"}, {PausedRole, "paused"},     {WritingRole, "writing"},
            {HeadingRole, "heading"}};
}

void MeetingListModel::open(const QString& id) {
    const SavedMeeting* m = meeting(id);
    if (m && MeetingListLogic::reportsOpening(id, live_, selection_ ? selection_->id() : std::nullopt))
        Analytics::send(AnalyticsEvent::meetingNotesOpened(ANotesFrom::list, !m->ledger.isEmpty()));
    if (selection_)
        selection_->setId(id);
}

void MeetingListModel::togglePin(const QString& id) {
    const SavedMeeting* m = meeting(id);
    if (!m)
        return;
    const bool on = !m->pinned.value_or(false);
    Analytics::send(AnalyticsEvent::meetingPinned(on));
    if (pin) {
        pin(id, on);
        return;
    }
    // Unpinned meetings carry no flag at all in their file. Written in its turn on the
    // meetings folder's writer, as the page's pin is: a slow disk holds no window.
    library_->edit(id, [on](SavedMeeting& changed) { changed.pinned = on ? std::optional(true) : std::nullopt; });
}

void MeetingListModel::toggleFold(const QString& title) {
    if (!opened_.remove(title))
        opened_.insert(title);
    rebuild();
}

void MeetingListModel::togglePins() {
    pinsOpen_ = !pinsOpen_;
    defaults_->set(pinsOpenKey, pinsOpen_);
    emit pinsOpenChanged();
    rebuild();
}

void MeetingListModel::openView(const QString& raw) {
    const std::optional<SideView> view = SideViews::fromRaw(raw);
    if (!view || !selection_)
        return;
    if (selection_->view() != view) {
        const QList<SavedMeeting> all = library_ ? library_->meetings() : QList<SavedMeeting>{};
        qint64 count = Collected::count(*view, all).value_or(-1);
        if (count < 0) {
            count = 0;
            for (const Collected::Entries& g : Collected::decisions(all))
                count += g.indices.size();
        }
        // The usage event's side views are declared in the same order.
        Analytics::send(AnalyticsEvent::collectedOpened(static_cast<ASideView>(int(*view)), count));
    }
    selection_->setView(view);
}

int MeetingListModel::selectedIndex() const {
    for (int i = 0; i < items_.size(); ++i)
        if ((items_[i].kind == Item::Kind::row || items_[i].kind == Item::Kind::sideView) && items_[i].selected &&
            items_[i].glide)
            return i;
    return -1;
}

}  // namespace velmo
