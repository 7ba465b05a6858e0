/*
 * Turns the live meeting's state into values a view can bind to, and passes the view's actions
 * back to the meeting model. Model signals lead to a refresh that builds a new snapshot with its
 * derived block views, compares it with the stored one, and replaces and announces it only if
 * something differs. Actions go the other way: they call the model and leave the cached meeting
 * state alone, which changes when the model's own signal comes back. The level, the block list and
 * the clock texts have separate paths with their own signals, so a frequent change in one does not
 * make views re-read the rest.
 */
#include "island/IslandModel.h"

#include "archive/records/SavedMeeting.h"
#include "island/HistoryRules.h"
#include "island/PillRules.h"
#include "meeting/MeetingEnd.h"
#include "meeting/MeetingModel.h"
#include "platform/Clock.h"

namespace velmo {

// `clock` is kept as a plain pointer and used by tick() without a check, so it must be valid for
// as long as this object is. The model is held through a QPointer, which turns null when the model
// is destroyed; the methods that use it test for that.
IslandModel::IslandModel(MeetingModel* model, Clock* clock, QObject* parent)
    : QObject(parent), model_(model), clock_(clock), historyRows_(new PositionalList("block", this)),
      trailTabs_(new PositionalList("tab", this)) {
    const auto renew = [this] { refresh(); };
    const auto renewBlocks = [this] {
        refreshBlocks();
        refresh();
    };
    // One change in the model may send several of these signals. Each runs a whole refresh, and
    // the comparison there keeps the repeats from reaching the views.
    connect(model, &MeetingModel::stateChanged, this, renew);
    connect(model, &MeetingModel::modeChanged, this, renew);
    connect(model, &MeetingModel::startedAtChanged, this, renew);
    connect(model, &MeetingModel::closingAtChanged, this, renew);
    connect(model, &MeetingModel::troubleChanged, this, renew);
    // The blocker is read from the model; the start that waits is in the snapshot.
    connect(model, &MeetingModel::startBlockerChanged, this, [this] {
        refresh();
        emit changed();
    });
    connect(model, &MeetingModel::micNoteChanged, this, renew);
    connect(model, &MeetingModel::callNoteChanged, this, renew);
    connect(model, &MeetingModel::shownChanged, this, renew);
    connect(model, &MeetingModel::askingChanged, this, renew);
    connect(model, &MeetingModel::presentingChanged, this, renew);
    connect(model, &MeetingModel::peekingChanged, this, renew);
    connect(model, &MeetingModel::pillHoveredChanged, this, renew);
    connect(model, &MeetingModel::currentChanged, this, renew);
    connect(model, &MeetingModel::trailChanged, this, renew);
    connect(model, &MeetingModel::blocksChanged, this, renewBlocks);
    // Speaker names live in the record: a renamed voice renames its questions' askers.
    connect(model, &MeetingModel::recordChanged, this, renewBlocks);
    // The level takes the short path: refresh() would rebuild the current block and the trail each
    // time.
    connect(model, &MeetingModel::levelChanged, this, [this] { refreshLevel(); });
    // The query is not cached here, since query() reads the model, so the model's signal is passed
    // straight on.
    connect(model, &MeetingModel::queryChanged, this, &IslandModel::queryChanged);
    connect(model, &MeetingModel::typedAsked, this, &IslandModel::asked);
    // Both run once by hand, because the model's present state was set before these connections
    // existed.
    refreshBlocks();
    refresh();
}

QString IslandModel::startBlocker() const { return model_ ? model_->startBlocker() : QString(); }

IslandBlock IslandModel::viewOf(const MeetingBlock& block) const {
    IslandBlock v;
    v.block = block;
    if (model_) {
        if (const auto asker = model_->asker(block)) {
            v.hasAsker = true;
            v.askerKey = asker->key;
            v.askerName = asker->name;
            v.askerColor = asker->color;
            v.askerMark = SavedMeeting::speakerMark(asker->name, asker->key);
        }
    }
    v.originLabel = pill::origin(block.origin);
    v.originSymbol = history::originSymbol(block.origin);
    v.statusLine = history::statusLine(block);
    v.chip = history::chip(block);
    v.time = history::timeText(block.at);
    return v;
}

void IslandModel::refreshBlocks() {
    if (!model_)
        return;
    QVariantList list;
    list.reserve(model_->blocks().size());
    for (const MeetingBlock& b : model_->blocks())
        list.append(QVariant::fromValue(viewOf(b)));
    // The count sits in snap_, which refresh() replaces as a whole, so an equal list alone does
    // not prove that the stored count matches it.
    if (list == blocks_ && static_cast<int>(list.size()) == snap_.blockCount)
        return;
    blocks_ = std::move(list);
    snap_.blockCount = static_cast<int>(blocks_.size());
    historyRows_->set(blocks_);
    emit blocksChanged();
}

void IslandModel::refresh() {
    if (!model_)
        return;
    IslandSnapshot next = IslandSnapshot::of(*model_);
    // The level has its own signal, sent by refreshLevel.
    next.level = snap_.level;
    // Taken before the swap below, which overwrites the old dates.
    const bool datesChanged = next.startedAt != snap_.startedAt || next.closingAt != snap_.closingAt;

    IslandBlock current = next.current ? viewOf(*next.current) : IslandBlock();
    QVariantList trail;
    // A tab waits when its answer is the one shown while a peek is under way: with answer A shown
    // and a peek at B, tab A gets `waiting`.
    for (const MeetingBlock& b : model_->trail()) {
        IslandBlock tab = viewOf(b);
        tab.on = next.current && next.current->id == b.id;
        tab.waiting = next.shown.isAnswer() && next.shown.id == b.id && model_->peeking().has_value();
        trail.append(QVariant::fromValue(tab));
    }

    // The peek, the presenting flag and the pill's hover are kept beside the snapshot, so each is
    // compared here too; one left out could change without `changed` being sent.
    const bool same = next == snap_ && current == current_ && trail == trail_ && peeking_ == model_->peeking() &&
                      presenting_ == model_->presenting() && pillHovered_ == model_->pillHovered();
    // The card copies the block before `current` is moved from, and keeps its old value when there
    // is no current block.
    if (!same) {
        if (next.current)
            card_ = current;
        snap_ = std::move(next);
        current_ = std::move(current);
        trail_ = std::move(trail);
        trailTabs_->set(trail_);
        peeking_ = model_->peeking();
        presenting_ = model_->presenting();
        pillHovered_ = model_->pillHovered();
        emit changed();
    }
    // Runs even when nothing else changed: `next` carried the old level over, so a new one is
    // first noticed here.
    refreshLevel();
    if (datesChanged)
        tick();
}

void IslandModel::refreshLevel() {
    if (!model_)
        return;
    const float level = model_->level();
    if (level != snap_.level) {
        snap_.level = level;
        emit levelChanged();
    }
    // The scale comes from the whole snapshot, so it can change while the level stays the same;
    // hence the check stands outside the one above.
    const double scale = pill::dotScale(snap_);
    if (scale != dotScale_) {
        dotScale_ = scale;
        emit dotScaleChanged();
    }
}

// Works from the dates in snap_, so a missed or late tick causes no drift. A missing date gives an
// empty text, and the signal is sent only when a text differs.
void IslandModel::tick() {
    const QDateTime now = clock_->now();
    const QString clock = snap_.startedAt ? pill::elapsed(*snap_.startedAt, now) : QString();
    const QString closing = snap_.closingAt ? MeetingEnd::line(*snap_.closingAt, now) : QString();
    if (clock == clockText_ && closing == closingText_)
        return;
    clockText_ = clock;
    closingText_ = closing;
    emit clockChanged();
}

QString IslandModel::query() const { return model_ ? model_->query() : QString(); }

void IslandModel::setQuery(const QString& q) {
    if (model_)
        model_->setQuery(q);
}

// Does not touch presenting_; refresh() copies the new value once the model reports it.
void IslandModel::setPresenting(bool v) {
    if (model_)
        model_->setPresenting(v);
}

// These getters compute their answer from snap_ at every read, so they are current as soon as
// `changed` arrives.
QString IslandModel::mood() const { return eyeMoodName(pill::mood(snap_)); }
QString IslandModel::tint() const { return eyeTintName(pill::tint(pill::mood(snap_))); }
QString IslandModel::content() const { return pill::contentName(pill::content(snap_)); }
QString IslandModel::warning() const { return pill::warning(snap_).value_or(QString()); }
QString IslandModel::warningHelp() const { return pill::warningHelp(snap_); }
QString IslandModel::statusText() const { return pill::statusText(snap_); }
QString IslandModel::startText() const { return pill::startText(snap_); }
QColor IslandModel::dotColor() const { return pill::dotColor(snap_); }
double IslandModel::dotScale() const { return dotScale_; }
bool IslandModel::blockRowChip() const { return pill::blockRowChip(snap_.blockCount); }
bool IslandModel::runningChip() const { return pill::runningChip(snap_.blockCount); }
QString IslandModel::historyHeader() const { return history::header(snap_.blockCount); }

double IslandModel::historyListHeight(double rowsHeight) const { return history::listHeight(rowsHeight); }

bool IslandModel::historyMoreBelow(double scrolled, double viewHeight, double rowsHeight) const {
    return history::moreBelow(scrolled, viewHeight, rowsHeight);
}

bool IslandModel::historyMoreAbove(double scrolled) const { return history::moreAbove(scrolled); }

// QML passes a plain number, so a negative one stands for no value: -1 becomes nullopt, while 0 is
// still a kept width of 0.
double IslandModel::pillRowGrowth(double pillWidth, double kept, double openRoom) const {
    return pill::rowGrowth(pillWidth, kept < 0 ? std::nullopt : std::optional<double>(kept), openRoom);
}

void IslandModel::toggle(const QString& kind) {
    if (!model_)
        return;
    if (kind == QLatin1String("chooser"))
        model_->toggle(MeetingShown::chooser());
    else if (kind == QLatin1String("history"))
        model_->toggle(MeetingShown::history());
}

void IslandModel::close() {
    if (model_)
        model_->close();
}

void IslandModel::look(const QString& id) {
    if (model_)
        model_->look(id);
}

void IslandModel::show(const QString& id) {
    if (model_)
        model_->show(id);
}

void IslandModel::beginAsking() {
    if (model_)
        model_->beginAsking();
}

void IslandModel::ask() {
    if (model_)
        model_->ask();
}

void IslandModel::keepGoing() {
    if (model_)
        model_->keepGoing(AKeptBy::button);
}

void IslandModel::togglePause() {
    if (model_)
        model_->togglePause();
}

void IslandModel::stop() {
    if (model_)
        model_->stop();
}

// The pointer's place is recorded even while a popup holds the island, because setPopupOpen()
// needs it when the popup closes.
void IslandModel::hover(bool inside) {
    pointerInside_ = inside;
    // While a popup is open the island counts as hovered whatever the pointer does.
    if (model_ && !popupOpen_)
        model_->hover(inside);
}

// Example: the pointer enters and the model hears true; a popup opens and nothing is sent; the
// pointer moves onto the popup and false is only recorded; the popup closes and the model now
// hears false.
void IslandModel::setPopupOpen(bool open) {
    if (open == popupOpen_)
        return;
    popupOpen_ = open;
    // Opening holds the island as the pointer entering does; closing with the pointer
    // away is the pointer leaving. With the pointer inside, nothing changes.
    if (model_ && !pointerInside_)
        model_->hover(open);
}

void IslandModel::hoverPill(bool inside) {
    if (model_)
        model_->hoverPill(inside);
}

// Decides from a snapshot taken at this moment rather than from snap_. For openMain the block to
// open is carried in `t`, so it is still known after close().
void IslandModel::tap() {
    if (!model_)
        return;
    // Read before closing: closing clears what is shown and with it the current block.
    const pill::Tap t = pill::tap(IslandSnapshot::of(*model_));
    switch (t.kind) {
    case pill::Tap::Kind::none: return;
    case pill::Tap::Kind::chooser: model_->toggle(MeetingShown::chooser()); return;
    case pill::Tap::Kind::openMain:
        model_->close();
        onOpenMain(t.blockId);
        return;
    }
}

// The callback is called without a test for emptiness. Its default does nothing, but assigning an
// empty std::function would make this call throw.
void IslandModel::start(const QString& mode) {
    if (const auto m = meetingModeFromRaw(mode))
        onStart(*m);
}

void IslandModel::setHasTray(bool hasTray) {
    if (hasTray_ == hasTray)
        return;
    hasTray_ = hasTray;
    emit hasTrayChanged();
}

void IslandModel::openMain(const QString& blockId) {
    onOpenMain(blockId.isEmpty() ? std::nullopt : std::optional<QString>(blockId));
}

}  // namespace velmo
