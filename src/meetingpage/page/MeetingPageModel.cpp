#include "meetingpage/page/MeetingPageModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QWindow>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>
#include <cstring>

#include "analytics/Analytics.h"
#include "archive/presentation/MeetingGroups.h"
#include "archive/store/VoiceVault.h"
#include "meeting/CardActions.h"
#include "meetingpage/page/PageText.h"
#include "meetingpage/playback/CapsuleRules.h"
#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/NamerLogic.h"
#include "meetingpage/transcript/TranscriptRow.h"
#include "meetingpage/transcript/TranscriptText.h"
#include "meetingpage/window/MainCalendar.h"
#include "meetingpage/window/QuestionAsker.h"
#include "meetingpage/window/QuestionLists.h"
#include "meetingpage/window/TodoLine.h"
#include "platform/DocumentFile.h"
#include "platform/FileDialogs.h"
#include "platform/FileModes.h"
#include "platform/FileWriter.h"
#include "platform/FrameLog.h"
#include "platform/Log.h"
#include "platform/Memory.h"
#include "platform/OffThread.h"
#include "platform/ProcessEnding.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

constexpr qint64 revealAfterMs = 120;

// What a long page held (rows, lines) goes on a thread of its own.
using OffThread::letGo;
// Set by the quit: what a page's worker made or was made from is left to the process's end.
std::atomic<bool> quitting{false};
constexpr qint64 liveTickMs = 1000;

// Leaves `value` to the process's end: the process ends at once after the quit's writes,
// without a walk of what it holds.
template <typename T>
void leaveToProcessEnd(T value) {
    static_cast<void>(new T(std::move(value)));
}

}  // namespace

MeetingPageModel::MeetingPageModel(QObject* parent)
    : QObject(parent), clock_(Clock::system()), calendar_(MainCalendar::shared()), copy_(new CopyConfirm(clock_, this)) {
    connect(copy_, &CopyConfirm::copiedChanged, this, &MeetingPageModel::copiedChanged);
    connect(this, &MeetingPageModel::inputsChanged, this, &MeetingPageModel::headerWarningChanged);
    // The transcript's rows follow the sound (word flow, unheard spans, note), and the word
    // watch follows the player.
    connect(this, &MeetingPageModel::soundChanged, this, [this] {
        updateWatch();
        rebuildRows();
    });
    // The next step of a long build, after the events that came meanwhile.
    stepTimer_.setSingleShot(true);
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { stepRows(buildGeneration_); });
    reflowTimer_.setSingleShot(true);
    reflowTimer_.setInterval(0);
    connect(&reflowTimer_, &QTimer::timeout, this, [this] { rebuildRows(true); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MeetingPageModel::endWorkers);
}

MeetingPageModel::~MeetingPageModel() {
    stopBuilding();
    for (const auto& [worker, stop] : std::as_const(workers_))
        stop->store(true, std::memory_order_relaxed);
    // A save dialog left open has no page to write for.
    delete saveDialog_;
    // Leaving the page stops its own recording, never another meeting's.
    if (player_ && !meetingId_.isEmpty() && player_->meetingID() == meetingId_)
        player_->stop();
    if (tickTimer_)
        clock_->cancel(tickTimer_);
    if (revealTimer_)
        clock_->cancel(revealTimer_);
    letGoOfAll();
}

void MeetingPageModel::letGoOfAll() {
    // Every hold this page has of its meeting's lines and rows goes to one thread, which
    // frees them and then gives the heap's free pages back: a long page's lines and rows take
    // as long to free as to make, and the last of several holds let go on different threads
    // could otherwise be the main thread's.
    struct Held {
        QList<PageRows::Row> rows;
        std::optional<SavedMeeting> meeting;
        PiecesMemo memo;
        QList<TranscriptLine> watched;
        QList<QFuture<PageBuild::Made>> workers;
        QList<PageBuild> madeFrom;
    };
    Held held;
    const bool isLong = rows_.rowCount() > PageRows::freedInPlace ||
                        (meeting_ && meeting_->transcript.size() > PageRows::freedInPlace);
    if (watch_) {
        held.watched = watch_->lines();
        watch_.reset();
    }
    for (const std::shared_ptr<PageBuild>& build : std::as_const(madeFrom_))
        held.madeFrom.append(std::move(*build));
    madeFrom_.clear();
    // A worker's answer not yet taken is held by its watcher too: the watcher goes first, so
    // that the answer's last hold is the one let go of here (or the worker's own, when it
    // ends after).
    const auto watchers = findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly);
    for (QFutureWatcherBase* watcher : watchers)
        delete watcher;
    for (const auto& [worker, stop] : std::as_const(workers_))
        held.workers.append(worker);
    workers_.clear();
    held.rows = rows_.release();
    held.meeting = std::exchange(meeting_, std::nullopt);
    held.memo = std::exchange(memo_, PiecesMemo{});
    OffThread::run([held = std::move(held), isLong]() mutable {
        if (ProcessEnding::begun()) {
            leaveToProcessEnd(std::move(held));
            return true;
        }
        {
            Held gone = std::move(held);
        }
        if (isLong)
            Memory::giveBack();
        return true;
    });
}

void MeetingPageModel::setClock(Clock* clock) {
    if (tickTimer_)
        clock_->cancel(tickTimer_);
    if (revealTimer_)
        clock_->cancel(revealTimer_);
    tickTimer_ = revealTimer_ = 0;
    clock_ = clock ? clock : Clock::system();
    delete copy_;
    copy_ = new CopyConfirm(clock_, this);
    connect(copy_, &CopyConfirm::copiedChanged, this, &MeetingPageModel::copiedChanged);
    refresh();
}

// ---- inputs ---------------------------------------------------------------------------

void MeetingPageModel::setLibrary(MeetingLibrary* library) {
    if (library_ == library)
        return;
    library_ = library;
    linesRevision_.reset();
    rewire();
}

void MeetingPageModel::setMeetingModel(MeetingModel* model) {
    if (meetingModel_ == model)
        return;
    meetingModel_ = model;
    rewire();
}

void MeetingPageModel::setSelection(MainSelection* selection) {
    if (selection_ == selection)
        return;
    selection_ = selection;
    rewire();
}

void MeetingPageModel::setPlayer(RecordingPlayer* player) {
    if (player_ == player)
        return;
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_)
        connect(player_, &RecordingPlayer::meetingIDChanged, this, &MeetingPageModel::soundChanged);
    emit inputsChanged();
    emit soundChanged();
}

void MeetingPageModel::setMeetingId(const QString& id) {
    if (meetingId_ == id)
        return;
    // The editing actions name the speakers of one meeting: another meeting needs its own.
    if (!meetingId_.isEmpty())
        editing_.reset();
    meetingId_ = id;
    topPending_ = false;
    emit inputsChanged();
    refresh();
}

void MeetingPageModel::setLive(bool live) {
    if (live_ == live)
        return;
    // The live meeting shown here has ended: its finished page starts at its top once it is
    // shown whole.
    topPending_ = live_ && !live && !meetingId_.isEmpty();
    live_ = live;
    emit inputsChanged();
    emit livePausedChanged();
    refresh();
}

bool MeetingPageModel::repairing() const {
    if (live_)
        return false;
    if (repairingOf_)
        return repairingOf_(meetingId_);
    return library_ && library_->isRepairing(meetingId_);
}

void MeetingPageModel::setRepairingOf(std::function<bool(const QString&)> repairingOf) {
    repairingOf_ = std::move(repairingOf);
    emit headerWarningChanged();
    refresh();
}

QString MeetingPageModel::headerWarning() const {
    if (live_)
        return warning_;
    if (repairing())
        return SavedMeeting::repairingText();
    // Kept only where a restart loses it, after it ended as while it ran.
    if (library_ && library_->isKeptForNow(meetingId_))
        return MeetingModel::keptForNowText(library_->writeError(meetingId_));
    // A full disk kept the meeting from being written: the page shows it from memory.
    if (library_ && library_->isUnsaved(meetingId_))
        return QStringLiteral("아직 디스크에 저장되지 않았어요");
    return {};
}

void MeetingPageModel::setWarning(const QString& warning) {
    if (warning_ == warning)
        return;
    warning_ = warning;
    emit inputsChanged();
}

void MeetingPageModel::setIds(const QStringList& ids) {
    if (ids_ == ids)
        return;
    ids_ = ids;
    emit inputsChanged();
}

void MeetingPageModel::setRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    emit inputsChanged();
    emit soundChanged();
}

void MeetingPageModel::rewire() {
    for (const auto& c : std::as_const(links_))
        disconnect(c);
    links_.clear();
    if (library_) {
        links_.append(connect(library_, &MeetingLibrary::meetingsChanged, this, [this] { if (!live_) refresh(); }));
        links_.append(connect(library_, &MeetingLibrary::audioRevisionsChanged, this, &MeetingPageModel::checkSound));
        links_.append(connect(library_, &MeetingLibrary::unsavedChanged, this, &MeetingPageModel::headerWarningChanged));
        links_.append(connect(library_, &MeetingLibrary::keptForNow, this, &MeetingPageModel::headerWarningChanged));
        // A repair's beginning and end change the header and the notes, the record or not.
        for (auto signal : {&MeetingLibrary::recoveryBegan, &MeetingLibrary::recovered})
            links_.append(connect(library_, signal, this, [this] {
                emit headerWarningChanged();
                if (!live_)
                    refresh();
            }));
        // An edit made here that could not be written was not kept: the page says so.
        links_.append(connect(library_, &MeetingLibrary::editFailed, this, [this](const QString& id) {
            if (id == meetingId_)
                showAlert(QStringLiteral("변경 내용을 저장하지 못했어요"));
        }));
        if (library_->vault())
            links_.append(connect(library_->vault(), &VoiceVault::peopleChanged, this, [this] { rebuildRows(); }));
    }
    if (meetingModel_) {
        auto liveChange = [this] { if (live_) refresh(); };
        links_.append(connect(meetingModel_, &MeetingModel::recordChanged, this, liveChange));
        links_.append(connect(meetingModel_, &MeetingModel::blocksChanged, this, liveChange));
        links_.append(connect(meetingModel_, &MeetingModel::stateChanged, this, [this] {
            updateMeta();
            emit livePausedChanged();
        }));
    }
    if (selection_)
        links_.append(connect(selection_, &MainSelection::questionChanged, this, &MeetingPageModel::watchQuestion));
    emit inputsChanged();
    emit livePausedChanged();
    refresh();
}

void MeetingPageModel::setEditing(std::optional<SpeakerEditing> editing) {
    editing_ = std::move(editing);
    rebuildRows();
}

bool MeetingPageModel::remembersPeople() const {
    return NamerLogic::remembers(defaults_ ? *defaults_ : UserDefaults::standard());
}

void MeetingPageModel::updateAttendees(const QVariantList& chips) {
    if (chips == attendees_)
        return;
    attendees_ = chips;
    emit attendeesChanged();
}

QList<Person> MeetingPageModel::people() const {
    if (people_)
        return people_();
    if (library_ && library_->vault())
        return library_->vault()->people();
    return {};
}

// ---- the record -----------------------------------------------------------------------

void MeetingPageModel::refresh() {
    ++linesGeneration_;
    linesAgain_ = false;
    std::optional<SavedMeeting> now;
    if (live_) {
        if (meetingModel_)
            now = meetingModel_->live();
    } else if (library_) {
        if (const SavedMeeting* m = library_->find(meetingId_)) {
            now = *m;
            // A repair folds the meeting's journal into its record: lines shown while it ran
            // are what the record held before, however the list's revision moved.
            const bool repairingNow = repairing();
            if (repairingNow)
                repairShown_ = meetingId_;
            const bool repaired = !repairingNow && repairShown_ == meetingId_;
            if (repaired)
                repairShown_.clear();
            // Until the repaired record's lines are in, the lines the record held before are
            // not the transcript: the page says it is coming, from its first frame.
            const bool partly = m->partlyOnDisk();
            if (repairingNow || (repaired && partly))
                repairComing_ = meetingId_;
            else if (repairComing_ != meetingId_ || !partly)
                repairComing_.clear();
            const bool shownWhole = meeting_ && meeting_->id == m->id && !meeting_->partlyOnDisk();
            if (repairingNow) {
                // Its lines are read once the repair has folded them in, not before.
            } else if (partly && shownWhole && linesRevision_ == library_->revision() && !repaired) {
                // The lines shown were read since the library last changed.
                now = meeting_;
            } else if (partly) {
                // Until they are read again, the lines shown stay when they are the same lines
                // (they change rarely); other lines are not shown for them meanwhile.
                if (shownWhole && PageBuild::keepsShownLines(meeting_->transcript.size(), m->linesOnDisk, repaired)) {
                    now->transcript = meeting_->transcript;
                    now->linesOnDisk = 0;
                    // A long transcript takes a while to read again: the page says so
                    // meanwhile, above the lines it keeps.
                    linesAgain_ = PageBuild::size(*now) > rowsPerStep_;
                }
                readLines(m->id);
            }
        }
    }
    show(std::move(now));
}

void MeetingPageModel::readLines(const QString& id) {
    const quint64 generation = linesGeneration_;
    QPointer<MeetingPageModel> self(this);
    QPointer<MeetingLibrary> library = library_;
    spawnOnMain([self, library, id, generation]() -> QCoro::Task<void> {
        if (!self || !library)
            co_return;
        const quint64 revision = library->revision();
        auto reading = library->wholeMeeting(id);
        std::optional<SavedMeeting> whole = co_await std::move(reading);
        if (!self || !library || self->linesGeneration_ != generation) {
            // Read for a page that went or moved on: a long meeting's lines are freed where
            // that holds no step.
            letGo(std::move(whole));
            co_return;
        }
        if (!whole) {
            // The file could not be read again: the lines kept stay, and nothing is coming.
            if (std::exchange(self->linesAgain_, false)) {
                self->rebuildRows();
                self->updateComplete();
            }
            co_return;
        }
        self->linesRevision_ = revision;
        self->linesAgain_ = false;
        if (self->repairComing_ == id && !self->repairing())
            self->repairComing_.clear();
        self->show(std::move(whole));
    });
}

void MeetingPageModel::show(std::optional<SavedMeeting> now) {
    const bool changed = now != meeting_;
    if (changed)
        ++meetingSerial_;
    std::optional<SavedMeeting> before = std::exchange(meeting_, std::move(now));
    // A long meeting's lines go where freeing them holds no step.
    if (before && before->transcript.size() > rowsPerStep_)
        letGo(std::move(before));
    if (changed)
        emit meetingChanged();
    updateMeta();
    // The library tells every change to any meeting: one that leaves this page's meeting and
    // all else its rows are made from as they were starts no new build of them.
    rebuildRows();
    if (topPending_ && !live_ && meeting_ && !meeting_->partlyOnDisk()) {
        topPending_ = false;
        emit toTop();
    }
    updateWatch();
    checkSound();
    scheduleTick();
    watchQuestion();
    updateComplete();
}

void MeetingPageModel::updateComplete() {
    const bool complete = !meeting_ || (!meeting_->partlyOnDisk() && !building_ && !linesAgain_ && !repairComing());
    if (complete == complete_)
        return;
    complete_ = complete;
    emit completeChanged();
}

void MeetingPageModel::updateMeta() {
    QString text;
    if (meeting_ && live_)
        text = PageText::liveLine(*meeting_, now(), calendar_, livePaused());
    else if (meeting_ && !meeting_->end && repairing())
        text = meeting_->headerWhileRepaired(calendar_);  // no end yet: no length to give
    else if (meeting_)
        text = meeting_->header(calendar_, now());
    if (text == metaText_)
        return;
    metaText_ = text;
    emit metaTextChanged();
}

void MeetingPageModel::scheduleTick() {
    // The live line counts the seconds while the live page is shown.
    if (!live_ || !meeting_) {
        if (tickTimer_)
            clock_->cancel(tickTimer_);
        tickTimer_ = 0;
        return;
    }
    if (tickTimer_)
        return;
    tickTimer_ = clock_->callAfter(liveTickMs, [this] {
        tickTimer_ = 0;
        updateMeta();
        scheduleTick();
    });
}

bool MeetingPageModel::livePaused() const {
    return live_ && meetingModel_ && meetingModel_->state().isPaused();
}

bool MeetingPageModel::recordingMark() const {
    return live_ && meeting_ && meeting_->recording == SavedMeeting::Recording::kept;
}

bool MeetingPageModel::aiWrote() const { return meeting_ && PageText::aiWrote(*meeting_); }

QString MeetingPageModel::title() const { return meeting_ ? meeting_->displayTitle(calendar_) : QString(); }

bool MeetingPageModel::titleGrey() const { return meeting_ && PageText::titleGrey(*meeting_, live_); }

bool MeetingPageModel::hasPeople() const {
    if (!meeting_)
        return false;
    // Lines still in the file count by what the file says of them: the speakers' room is
    // there from the first frame, not added once the lines are read.
    if (meeting_->linesOnDisk > 0 && meeting_->voicesOnDisk)
        return true;
    for (const TranscriptLine& l : meeting_->transcript)
        if (l.voice)
            return true;
    return false;
}

QString MeetingPageModel::fileName() const { return meeting_ ? meeting_->fileName(calendar_) : QString(); }

QString MeetingPageModel::markdown() const { return meeting_ ? meeting_->markdown(calendar_, now()) : QString(); }

// ---- sound ----------------------------------------------------------------------------

std::optional<RecordingState> MeetingPageModel::soundState() const {
    return meeting_ ? PageText::soundState(*meeting_, sound_) : std::nullopt;
}

QString MeetingPageModel::soundStateName() const {
    const auto s = soundState();
    if (!s)
        return {};
    switch (s->kind) {
    case RecordingState::Kind::available: return QStringLiteral("available");
    case RecordingState::Kind::none: return QStringLiteral("none");
    case RecordingState::Kind::deleted: return QStringLiteral("deleted");
    }
    return {};
}

int MeetingPageModel::bottomPadding() const { return PageText::bottomPadding(live_, soundState()); }

void MeetingPageModel::checkSound() {
    if (!meeting_ || !library_)
        return;
    const QString key = RecordingState::checkKey(live_, *meeting_, library_->audioRevision(meeting_->id));
    if (key == soundKey_)
        return;
    soundKey_ = key;
    const quint64 generation = ++soundGeneration_;
    if (live_)
        return;
    // The disk is read on a worker; a look started for an older key is dropped.
    const MeetingStore store = library_->store();
    const SavedMeeting meeting = *meeting_;
    auto* watcher = new QFutureWatcher<RecordingState>(this);
    connect(watcher, &QFutureWatcher<RecordingState>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != soundGeneration_)
            return;
        const bool changed = sound_ != watcher->result();
        sound_ = watcher->result();
        if (changed)
            emit soundChanged();
        emit soundChecked();
    });
    watcher->setFuture(QtConcurrent::run([store, meeting] { return MeetingLibrary::recordingState(store, meeting); }));
}

std::optional<TranscriptPlayback> MeetingPageModel::playback() const {
    const auto sound = soundState();
    if (live_ || !meeting_ || !sound || sound->kind != RecordingState::Kind::available)
        return std::nullopt;
    TranscriptPlayback p;
    const QStringList checked = sound->files;
    const QString id = meeting_->id;
    QPointer<const MeetingPageModel> self(this);
    p.playAction = [self, checked, id](qint64 ms) {
        if (!self || !self->player_)
            return;
        self->player_->play(id, self->currentFiles(checked), ms);
    };
    p.focus = const_cast<PlaybackFocus*>(&heard_);
    p.dimmed = running_;
    p.unheard = meeting_->unheard.value_or(QList<AudioSpan>{});
    return p;
}

QVariant MeetingPageModel::playbackValue() const {
    const auto p = playback();
    return p ? QVariant::fromValue(*p) : QVariant();
}

QStringList MeetingPageModel::currentFiles(const QStringList& checked) const {
    if (library_ && meeting_) {
        const RecordingState now = library_->recordingState(*meeting_);
        if (now.kind == RecordingState::Kind::available && !now.files.isEmpty())
            return now.files;
    }
    return checked;
}

bool MeetingPageModel::hasCapsule() const { return player_ && playback().has_value(); }

bool MeetingPageModel::watchesWords() const { return player_ && meeting_ && player_->meetingID() == meeting_->id; }

// ---- rows -----------------------------------------------------------------------------

void MeetingPageModel::setTextFont(const QFont& font) {
    LineCuts::Widths w = widths_;
    w.font = font;
    setWidths(w);
}

void MeetingPageModel::setTurnTextWidth(qreal width) {
    LineCuts::Widths w = widths_;
    w.turn = width;
    setWidths(w);
}

void MeetingPageModel::setLineTextWidth(qreal width) {
    LineCuts::Widths w = widths_;
    w.line = width;
    setWidths(w);
}

void MeetingPageModel::setTaggedTextWidth(qreal width) {
    LineCuts::Widths w = widths_;
    w.tagged = width;
    setWidths(w);
}

void MeetingPageModel::setWidths(const LineCuts::Widths& widths) {
    if (widths_ == widths)
        return;
    widths_ = widths;
    emit widthsChanged();
    // Rows being made now are cut again once in place (see stepRows).
    if (rowsCutByWidth_ && !building_)
        reflowTimer_.start();
}

MeetingPageModel::RowsInputs MeetingPageModel::inputsOf(const PageBuild& b) {
    return RowsInputs{b.known,      b.calendar.timeZone, b.calendar.firstWeekday, b.live,
                      b.notesOn,    b.flow,              b.editing,               b.repairing,
                      b.linesComing, b.linesAgain,       b.headingNote,           b.widths};
}

void MeetingPageModel::rebuildRows(bool reflow) {
    reflowTimer_.stop();
    // Asked again with the same meeting and the same of all else they are made from (a change
    // of another meeting, an input set again to what it was), the rows shown or being made
    // stay: no new build starts.
    if (meeting_ && rowsInputs_ && rowsSerial_ == meetingSerial_ && rowsMeeting_ == meeting_->id &&
        *rowsInputs_ == inputsOf(rowsBuild()))
        return;
    rowsInputs_.reset();
    if (!meeting_) {
        stopBuilding();
        updateAttendees({});
        rows_.setRows({});
        rowsMeeting_.clear();
        rowsCutByWidth_ = false;
        emit speakersChanged();
        updateComplete();
        return;
    }
    PageBuild build = rowsBuild();
    rowsInputs_ = inputsOf(build);
    rowsSerial_ = meetingSerial_;
    if (PageBuild::size(*meeting_) <= rowsPerStep_ && !PageBuild::flowsLong(build)) {
        stopBuilding();
        const PageBuild::Made made = build.make();
        rowsCutByWidth_ = made.cutByWidth;
        rowsWidths_ = build.widths;
        keepPieces(build, made);
        updateAttendees(made.attendees);
        rows_.setRows(made.rows);
        rowsMeeting_ = meeting_->id;
        emit speakersChanged();
        updateComplete();
        return;
    }
    buildLater(std::move(build), reflow);
}

PageBuild MeetingPageModel::rowsBuild() const {
    PageBuild b;
    b.meeting = *meeting_;
    b.known = people();
    b.calendar = calendar_;
    b.live = live_;
    b.notesOn = meetingModel_ ? meetingModel_->notesOn() : true;
    b.repairing = repairing();
    b.flow = playback().has_value();
    b.editing = editing_.has_value();
    // Why sound went unheard, or unrecorded while its lines were still transcribed.
    b.headingNote = TranscriptText::headingNote(live_, soundState(), meeting_->unheardReason);
    // A long transcript still in the file takes a while to read and lay out: the page says
    // it is coming. A short one comes before the next frame.
    // So is a repaired one's, from the repair's start until its folded lines are read.
    b.linesComing = comesLater(*meeting_, rowsPerStep_) || repairComing();
    b.linesAgain = linesAgain_;
    b.memo = memo_;
    b.widths = widths_;
    return b;
}

void MeetingPageModel::keepPieces(const PageBuild& build, const PageBuild::Made& made) {
    if (!made.grouped || !made.pieces)
        return;
    // A long page's grouping kept so far goes, with its copies of the lines, where freeing
    // it holds no step: the copy let go of there is the last hold, the memo's own going first.
    std::optional<PiecesMemo> before;
    if (PageBuild::size(build.meeting) > rowsPerStep_)
        before = memo_;
    memo_.keep(build.meeting, build.meeting.unheard.value_or(QList<AudioSpan>{}), *made.pieces);
    if (before)
        letGo(std::move(*before));
}

void MeetingPageModel::buildLater(PageBuild build, bool reflow) {
    stopBuilding();
    const quint64 generation = buildGeneration_;
    building_ = true;
    // The rows shown of this meeting stay until the new ones are made, so that the list
    // keeps its place among them; another meeting's go at once, its header shown meanwhile.
    // Where the transcript will be, a line says it is coming until its rows are in; above the
    // rows kept meanwhile, when they are this meeting's. A live page's rows, made again with
    // each line heard, come as the lines do.
    const bool transcript = !meeting_->transcript.isEmpty() || !meeting_->unheard.value_or(QList<AudioSpan>{}).isEmpty();
    if (reflow && rowsMeeting_ == meeting_->id) {
        // The same lines at another width: the rows shown stay, as they are, until then.
    } else if (rowsMeeting_ != meeting_->id) {
        QList<PageRows::Row> header{{QStringLiteral("header"), QStringLiteral("header"), {}}};
        if (build.live && build.notesOn)
            header.append({QStringLiteral("liveNote"), QStringLiteral("liveNote"), {}});
        if (transcript)
            header += PageBuild::comingRows(build.headingNote);
        rows_.setRows(header);
        rowsMeeting_ = meeting_->id;
    } else if (transcript && !build.live) {
        // The rows shown stay, the line among them: put in alone under the transcript's
        // heading, not by a comparison of every row shown.
        if (const auto at = PageBuild::comingLineAt(rows_.rows())) {
            if (*at)
                rows_.insertRow(**at, PageBuild::comingRows(build.headingNote).constLast());
        } else {
            rows_.setRows(PageBuild::meanwhile(rows_.rows(), build.headingNote));
        }
    } else if (transcript && (rows_.rows().isEmpty() || !PageBuild::transcriptKind(rows_.rows().constLast().kind))) {
        // The transcript's rows are last on the page: none shown yet. The rows above stay.
        rows_.setRows(rows_.rows() + PageBuild::comingRows(build.headingNote));
    }
    if (openingLogged_ != meeting_->id && !meeting_->transcript.isEmpty()) {
        openingLogged_ = meeting_->id;
        opening_.emplace();
        opening_->start();
        Log::info(QStringLiteral("page %1: making the rows of %2 lines in steps")
                      .arg(meeting_->id)
                      .arg(meeting_->transcript.size()));
    }
    updateComplete();

    auto stop = std::make_shared<std::atomic<bool>>(false);
    buildStop_ = stop;
    // One build of the page at a time: one still running was told to stop above, and this
    // one starts once it has (a newer need meanwhile takes this one's place).
    pendingBuild_.emplace(PendingBuild{std::move(build), generation, std::move(stop)});
    startPending();
}

void MeetingPageModel::startPending() {
    workers_.removeIf([](const auto& w) { return w.first.isFinished(); });
    if (!pendingBuild_ || !workers_.isEmpty())
        return;
    PendingBuild next = std::move(*pendingBuild_);
    pendingBuild_.reset();
    const quint64 generation = next.generation;
    std::shared_ptr<std::atomic<bool>> stop = std::move(next.stop);
    PageBuild build = std::move(next.build);
    if (generation != buildGeneration_ || stop->load(std::memory_order_relaxed)) {
        letGo(std::move(build));
        return;
    }
    ++buildsStarted_;
    auto* watcher = new QFutureWatcher<PageBuild::Made>(this);
    // What the build was made from may hold the only copy of lines the page has let go of:
    // it goes where freeing them holds no step, when the build's answer is taken or the page
    // goes first.
    auto madeFrom = std::make_shared<PageBuild>(build);
    madeFrom_.append(madeFrom);
    connect(watcher, &QFutureWatcher<PageBuild::Made>::finished, this, [this, watcher, generation, madeFrom] {
        watcher->deleteLater();
        workers_.removeIf([](const auto& w) { return w.first.isFinished(); });
        madeFrom_.removeOne(madeFrom);
        PageBuild& build = *madeFrom;
        auto done = qScopeGuard([&build] { letGo(std::move(build)); });
        if (generation != buildGeneration_) {
            letGo(watcher->future().takeResult());
            // The newer build waited for this one to end.
            startPending();
            return;
        }
        buildStop_.reset();
        // Taken from the worker's answer, so that no other copy shares the rows the steps
        // let go of.
        PageBuild::Made made = watcher->future().takeResult();
        rowsCutByWidth_ = made.cutByWidth;
        rowsWidths_ = build.widths;
        keepPieces(build, made);
        updateAttendees(made.attendees);
        rows_.aim(std::move(made.rows));
        letGo(std::move(made));
        stepRows(generation);
    });
    std::shared_ptr<BuildCount> count = buildCount_;
    QFuture<PageBuild::Made> worker = OffThread::run([build = std::move(build), stop, count]() mutable {
        const int running = ++count->running;
        for (int most = count->most.load(); running > most && !count->most.compare_exchange_weak(most, running);) {
        }
        auto ended = qScopeGuard([&count] { --count->running; });
        PageBuild::Made made = build.make(stop.get());
        if (!stop->load(std::memory_order_relaxed) || !quitting.load(std::memory_order_relaxed))
            return made;
        // Told to stop by the quit: rows and lines by the hundred thousand are not freed
        // one by one on the way out.
        leaveToProcessEnd(std::move(made));
        leaveToProcessEnd(std::move(build));
        return PageBuild::Made{};
    });
    workers_.append({worker, stop});
    watcher->setFuture(worker);
}

void MeetingPageModel::endWorkers() {
    quitting.store(true, std::memory_order_relaxed);
    rowsInputs_.reset();
    const bool isLong = meeting_ && (PageBuild::size(*meeting_) > rowsPerStep_ || rows_.rowCount() > rowsPerStep_);
    ++buildGeneration_;
    if (buildStop_)
        buildStop_->store(true, std::memory_order_relaxed);
    buildStop_.reset();
    stepTimer_.stop();
    building_ = false;
    // A worker told to stop may still be grouping a long transcript: the quit does not wait
    // for it (what it works on is its own copy), and the process's end ends it.
    for (const auto& [worker, stop] : std::as_const(workers_))
        stop->store(true, std::memory_order_relaxed);
    workers_.clear();
    if (pendingBuild_) {
        leaveToProcessEnd(std::move(pendingBuild_->build));
        pendingBuild_.reset();
    }
    if (!isLong) {
        if (QList<PageRows::Row> rest = rows_.stopAiming(); !rest.isEmpty())
            letGo(std::move(rest));
        return;
    }
    QList<PageRows::Row> rows = rows_.takeAll();
    const qsizetype rowCount = rows.size();
    const qsizetype lines = meeting_->transcript.size();
    leaveToProcessEnd(std::move(rows));
    leaveToProcessEnd(std::exchange(meeting_->transcript, {}));
    leaveToProcessEnd(std::exchange(memo_, PiecesMemo{}));
    Log::info(QStringLiteral("quit: page %1 left to the process's end (%2 lines, %3 rows)")
                  .arg(meeting_->id)
                  .arg(lines)
                  .arg(rowCount));
}

void MeetingPageModel::stepRows(quint64 generation) {
    if (generation != buildGeneration_ || !building_)
        return;
    if (!rows_.step(rowsPerStep_)) {
        stepTimer_.start();
        return;
    }
    building_ = false;
    if (std::exchange(revealAfterBuild_, false))
        watchQuestion();
    if (opening_ && meeting_ && openingLogged_ == meeting_->id) {
        Log::info(QStringLiteral("page %1: the rows of %2 lines in place after %3 ms")
                      .arg(meeting_->id)
                      .arg(meeting_->transcript.size())
                      .arg(opening_->elapsed()));
        // The window's next frame is the first with every line of the page.
        FrameLog::mark(QStringLiteral("page rows in place"));
        opening_.reset();
    }
    emit speakersChanged();
    // The view's widths changed while these rows were made: they are cut again.
    if (rowsCutByWidth_ && !(rowsWidths_ == widths_)) {
        rebuildRows(true);
        return;
    }
    updateComplete();
}

void MeetingPageModel::stopBuilding() {
    ++buildGeneration_;
    if (buildStop_)
        buildStop_->store(true, std::memory_order_relaxed);
    buildStop_.reset();
    if (pendingBuild_) {
        letGo(std::move(pendingBuild_->build));
        pendingBuild_.reset();
    }
    stepTimer_.stop();
    if (QList<PageRows::Row> rest = rows_.stopAiming(); !rest.isEmpty())
        letGo(std::move(rest));
    building_ = false;
}

void MeetingPageModel::updateWatch() {
    const bool watches = watchesWords() && meeting_;
    if (!watches && !watch_)
        return;
    if (watches && watch_ && watch_->lines() == meeting_->transcript)
        return;
    // The lines the watch held may be the last hold of a long meeting's lines: a copy of
    // them outlives the watch, and is let go of where freeing them holds no step.
    std::optional<QList<TranscriptLine>> held;
    if (watch_ && watch_->lines().size() > rowsPerStep_)
        held = watch_->lines();
    watch_.reset();
    if (watches) {
        watch_ = std::make_unique<CurrentWordWatch>(player_, meeting_->transcript, &heard_);
        connect(watch_.get(), &CurrentWordWatch::speakerChanged, this, &MeetingPageModel::heardSpeakerChanged);
    }
    if (held)
        letGo(std::move(*held));
    emit heardSpeakerChanged();
}

QString MeetingPageModel::heardSpeaker() const {
    if (!watch_ || !watch_->speaker() || !meeting_)
        return {};
    return meeting_->displayName(*watch_->speaker());
}

QString MeetingPageModel::listenLength() const {
    return meeting_ ? CapsuleRules::listenLength(meeting_->recordingSeconds) : QString();
}

QStringList MeetingPageModel::turnLines(int at, const QString& first, int count) const {
    if (!meeting_ || count <= 0)
        return {};
    const QList<TranscriptLine>& lines = meeting_->transcript;
    if (at < 0 || at >= lines.size() || lines.at(at).key != first) {
        at = -1;
        for (int i = 0; i < lines.size() && at < 0; ++i)
            if (lines.at(i).key == first)
                at = i;
        if (at < 0)
            return {};
    }
    QStringList keys;
    const int end = int(std::min<qsizetype>(lines.size(), qsizetype(at) + count));
    keys.reserve(end - at);
    for (int i = at; i < end; ++i)
        keys.append(lines.at(i).key);
    return keys;
}

void MeetingPageModel::listen() {
    if (const auto p = playback())
        p->play(0);
}

// ---- revealing a question -------------------------------------------------------------

void MeetingPageModel::watchQuestion() {
    if (!selection_ || !meeting_ || !selection_->question())
        return;
    const QString id = *selection_->question();
    bool ours = false;
    for (const SavedQuestion& q : meeting_->questions)
        ours = ours || q.id == id;
    if (!ours)
        return;  // another meeting's question: this page neither scrolls nor clears it
    if (revealTimer_ && revealing_ == id)
        return;  // already on its way (the record changed meanwhile)
    if (revealTimer_)
        clock_->cancel(revealTimer_);
    revealing_ = id;
    revealTimer_ = clock_->callAfter(revealAfterMs, [this, id] {
        revealTimer_ = 0;
        // A long page's rows still being made: the question is revealed once they are.
        if (building_) {
            revealAfterBuild_ = true;
            return;
        }
        for (const QString& kind : {QStringLiteral("answer:"), QStringLiteral("kept:"), QStringLiteral("missing:")}) {
            const int row = rows_.indexOf(kind + id);
            if (row >= 0) {
                emit reveal(row);
                break;
            }
        }
        if (selection_ && selection_->question() == id)
            selection_->setQuestion(std::nullopt);
    });
}

// ---- toolbar --------------------------------------------------------------------------

void MeetingPageModel::stop() {
    if (actions_.stop)
        actions_.stop();
    else if (meetingModel_)
        meetingModel_->stop();
}

void MeetingPageModel::copyPage() {
    if (!meeting_)
        return;
    copy_->copy(markdown(), QStringLiteral("page"));
    Analytics::send(AnalyticsEvent::notesExported(AExport::copy, AExportPart::page));
}

void MeetingPageModel::share() {
    if (!meeting_)
        return;
    // No share sheet here: a new mail, subject the title, body the Markdown.
    Analytics::send(AnalyticsEvent::notesExported(AExport::share, AExportPart::page));
    const QByteArray link = "mailto:?subject=" + QUrl::toPercentEncoding(title()) +
                            "&body=" + QUrl::toPercentEncoding(markdown());
    const QUrl mail = QUrl::fromEncoded(link, QUrl::StrictMode);
    // Whether a mail program is there is the desktop's to say, which the page does not
    // wait for.
    UrlOpener::current().askHandler(mail, this, [this, mail](bool has) {
        if (has && UrlOpener::current().open(mail))
            return;
        // Nothing took the mail: say so, and offer the text for pasting elsewhere.
        Log::info(QStringLiteral("share: no program opened the mail"));
        if (!shareFailed_) {
            shareFailed_ = true;
            emit shareFailedChanged();
        }
    });
}

void MeetingPageModel::copyInsteadOfShare() {
    dismissShareFailure();
    copyPage();
}

void MeetingPageModel::dismissShareFailure() {
    if (!shareFailed_)
        return;
    shareFailed_ = false;
    emit shareFailedChanged();
}

void MeetingPageModel::togglePin() {
    if (!meeting_ || !library_)
        return;
    const bool was = pinned();
    Analytics::send(AnalyticsEvent::meetingPinned(!was));
    library_->edit(meeting_->id, [was](SavedMeeting& m) {
        if (was)
            m.pinned.reset();
        else
            m.pinned = true;
    });
}

void MeetingPageModel::save() {
    if (!meeting_)
        return;
    if (saveDialog_) {
        saveDialog_->raise();
        saveDialog_->activateWindow();
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // A modal dialog that does not hold the event loop: the page's work goes on behind it.
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Markdown 파일로 저장"), folder);
    dialog->setObjectName(QStringLiteral("markdownSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("Markdown (*.md)"), QStringLiteral("텍스트 (*.txt)")});
    dialog->setDefaultSuffix(QStringLiteral("md"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->selectFile(fileName());
    FileDialogs::fitDates(*dialog);
    if (QWindow* over = QGuiApplication::focusWindow()) {
        dialog->winId();
        if (dialog->windowHandle())
            dialog->windowHandle()->setTransientParent(over);
    }
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) { writeMarkdown(file); });
    saveDialog_ = dialog;
    dialog->open();
}

void MeetingPageModel::writeMarkdown(const QString& path) {
    if (!meeting_)
        return;
    // Synced on the file writer's thread: the page goes on meanwhile, and says how it went
    // once the file is on the disk.
    FileWriter::shared().write(
        path, markdown().toUtf8(),
        [](const QString& file, const QByteArray& bytes) {
            // A file that was there keeps its mode; a new one is a document to share.
            const bool existed = QFileInfo::exists(file);
            DocumentFile::write(file, bytes);
            if (!existed)
                FileModes::shareWithSession(file);
        },
        this, [this](const FileWriter::Outcome& outcome) {
            if (!outcome.written()) {
                // The system's reason alone: the file's name is the meeting's title.
                Log::info(QStringLiteral("markdown save failed: ") + QString::fromLocal8Bit(std::strerror(outcome.error)));
                showAlert(QStringLiteral("파일로 저장하지 못했어요"));
                return;
            }
            Analytics::send(AnalyticsEvent::notesExported(AExport::file, AExportPart::page));
        });
}

void MeetingPageModel::deleteSound() {
    if (!meeting_ || !library_)
        return;
    const QString id = meeting_->id;
    if (player_ && player_->meetingID() == id)
        player_->stop();
    if (sound_) {
        sound_.reset();
        emit soundChanged();
    }
    if (!library_->deleteAudio(id)) {
        // Files stayed: the record keeps its recording, so nothing claims the sound is gone.
        showAlert(QStringLiteral("녹음을 지우지 못했어요"));
        return;
    }
    library_->deleteRecording(id);
}

void MeetingPageModel::deleteMeeting() {
    if (!meeting_ || !library_)
        return;
    const QString id = meeting_->id;
    Analytics::send(AnalyticsEvent::meetingDeleted());
    const std::optional<QString> next = MeetingGroups::selection(id, ids_);
    if (player_ && player_->meetingID() == id)
        player_->stop();
    if (!library_->remove(id)) {
        showAlert(QStringLiteral("회의를 지우지 못했어요"));
        if (library_->find(id))
            return;  // still listed: the page stays on it
    }
    if (selection_)
        selection_->setId(next);
}

void MeetingPageModel::showAlert(const QString& text) {
    alert_ = text;
    emit alertChanged();
}

void MeetingPageModel::dismissAlert() {
    if (alert_.isEmpty())
        return;
    alert_.clear();
    emit alertChanged();
}

// ---- title, notes, questions -----------------------------------------------------------

void MeetingPageModel::rename(const QString& text) {
    if (!meeting_ || !library_ || live_)
        return;
    Analytics::send(AnalyticsEvent::meetingRenamed());
    library_->edit(meeting_->id, [text](SavedMeeting& m) { m = m.renamed(text); });
}

void MeetingPageModel::toggleTodo(int index, const QString& text, bool shownDone) {
    if (!meeting_ || !library_)
        return;
    LedgerEntry shown;
    shown.kind = QStringLiteral("commitment");
    shown.text = text;
    shown.done = shownDone;
    TodoLine::tick(*library_, meeting_->id, index, shown);
}

void MeetingPageModel::rewriteNotes() {
    if (!meeting_)
        return;
    if (actions_.rewriteNotes)
        actions_.rewriteNotes(meeting_->id);
    else if (meetingModel_)
        meetingModel_->rewriteNotes(meeting_->id);
}

void MeetingPageModel::copyLedger() {
    if (!meeting_)
        return;
    copy_->copy(PageText::ledgerText(*meeting_, calendar_, now()), QStringLiteral("ledger"));
    Analytics::send(AnalyticsEvent::notesExported(AExport::copy, AExportPart::ledger));
}

void MeetingPageModel::copyMissing() {
    if (!meeting_)
        return;
    copy_->copy(PageText::missingText(QuestionLists::missing(meeting_->questions)), QStringLiteral("missing"));
    Analytics::send(AnalyticsEvent::notesExported(AExport::copy, AExportPart::missing));
}

void MeetingPageModel::openCard(const QString& questionId, int card) {
    if (!meeting_)
        return;
    for (const SavedQuestion& q : meeting_->questions) {
        if (q.id == questionId && card >= 0 && card < q.cards.size()) {
            CardActions::open(q.cards.at(card), ACardPlace::main);
            return;
        }
    }
}

}  // namespace velmo
