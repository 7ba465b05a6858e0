// The list the views read: the records listed, newest start first, read from the folder
// on a worker at the start; what the library knows of each meeting beside it; the whole
// records and the lines' texts read back from the files for the page, the export and the
// search; the audio's revisions.
#include "archive/store/MeetingLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "archive/store/VoiceVault.h"
#include "platform/Log.h"
#include "platform/OffThread.h"

namespace velmo {

qsizetype MeetingLibrary::insertionPoint(const QList<SavedMeeting>& meetings, const QDateTime& start) {
    for (qsizetype i = 0; i < meetings.size(); ++i)
        if (meetings.at(i).start < start)
            return i;
    return meetings.size();
}

StoredMeeting& MeetingLibrary::state(const QString& id) {
    std::unique_ptr<StoredMeeting>& known = states_[id];
    if (!known)
        known = std::make_unique<StoredMeeting>(id);
    return *known;
}

const StoredMeeting* MeetingLibrary::stateOf(const QString& id) const {
    const auto it = states_.find(id);
    return it == states_.end() ? nullptr : it->second.get();
}

const SavedMeeting* MeetingLibrary::unsavedOf(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return known && known->unsaved() ? &*known->unsaved() : nullptr;
}

void MeetingLibrary::eachUnsaved(const std::function<void(const QString&, const SavedMeeting&)>& each) {
    QStringList ids;
    for (const auto& [id, known] : states_)
        if (known->isUnsaved())
            ids.append(id);
    for (const QString& id : std::as_const(ids))
        if (const SavedMeeting* refused = unsavedOf(id)) {
            const SavedMeeting meeting = *refused;
            each(id, meeting);
        }
}

void MeetingLibrary::eachState(const std::function<void(StoredMeeting&)>& each) {
    for (auto& [id, known] : states_)
        each(*known);
}

bool MeetingLibrary::isReading(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return known && known->isReading();
}

qint64 MeetingLibrary::audioRevision(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return known ? known->audioRevision() : 0;
}

bool MeetingLibrary::isUnsaved(const QString& id) const { return unsavedOf(id) != nullptr; }

bool MeetingLibrary::hasUnsavedRecords() const { return anyState(&StoredMeeting::isUnsaved); }

bool MeetingLibrary::anyState(const std::function<bool(const StoredMeeting&)>& holds) const {
    return std::any_of(states_.cbegin(), states_.cend(), [&holds](const auto& known) { return holds(*known.second); });
}

bool MeetingLibrary::isKeptForNow(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return known && known->keptForNow();
}

int MeetingLibrary::writeError(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return known ? known->writeError() : 0;
}

bool MeetingLibrary::isRepairing(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    return recovering_ && known && known->repairing();
}

void MeetingLibrary::countChanges() {
    // Connected first, so every other receiver of the change sees the new revision.
    connect(this, &MeetingLibrary::meetingsChanged, this, [this] { ++revision_; });
}

void MeetingLibrary::watchVault() {
    if (!vault_)
        return;
    // A meeting's voice prints are written with the same persistence as its record.
    connect(vault_, &VoiceVault::unsavedChanged, this, [this]() {
        emit unsavedChanged();
        scheduleRetry();
    });
}

void MeetingLibrary::startLoading() {
    const auto started = std::chrono::steady_clock::now();
    loader_ = std::jthread([this, store = store_, started](std::stop_token stop) {
        // Boxed so that the list arrives unshared: taking meetings out of a shared list
        // would copy every one of them.
        auto read = std::make_shared<QList<SavedMeeting>>(store.loadAll(SavedMeeting::Words::linesLeftOnDisk, stop));
        if (stop.stop_requested())
            return;
        // The reading alone: what the main thread adds before the list reaches the window
        // (it may be busy making a window) is the difference to "meetings listed".
        const std::chrono::duration<double> reading = std::chrono::steady_clock::now() - started;
        Log::info(QStringLiteral("meetings read: %1 in %2 s").arg(read->size()).arg(reading.count(), 0, 'f', 2));
        QMetaObject::invokeMethod(
            this,
            [this, read, started] {
                auto list = [this, read, started](const LaunchSettling::Settled* settled) {
                    const qsizetype count = read->size();
                    finishLoading(std::exchange(*read, {}), settled);
                    // How long the list took to reach the window, as the user waits for it.
                    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                    Log::info(QStringLiteral("meetings listed: %1 in %2 s").arg(count).arg(took.count(), 0, 'f', 2));
                };
                if (!settlesAtLaunch_) {
                    list(nullptr);
                    return;
                }
                // What the last run left is settled before the list is shown, off this
                // thread: the list shown is the settled one.
                settleLeft([list](const LaunchSettling::Settled& settled) { list(&settled); });
            },
            Qt::QueuedConnection);
    });
}

void MeetingLibrary::settleAtLaunch() { settlesAtLaunch_ = !loaded_; }

void MeetingLibrary::finishLoading(QList<SavedMeeting> read, const LaunchSettling::Settled* settled) {
    // The reader is done once it hands the list over; its thread's own end (its buffers
    // freed) is not waited for here, but when the library ends.
    QSet<QString> here;
    for (const SavedMeeting& m : std::as_const(meetings_))
        here.insert(m.id);
    QList<SavedMeeting> all;
    if (!clearedWhileLoading_) {
        all.reserve(read.size() + meetings_.size());
        for (SavedMeeting& m : read)
            if (!here.contains(m.id) && !(stateOf(m.id) && stateOf(m.id)->removedWhileLoading()))
                all.append(std::move(m));
    }
    for (const SavedMeeting& m : std::as_const(meetings_))
        all.insert(insertionPoint(all, m.start), m);
    emit meetingsAboutToChange();
    meetings_ = std::move(all);
    loaded_ = true;
    eachState([](StoredMeeting& state) { state.listArrived(); });
    clearedWhileLoading_ = false;
    emit meetingsChanged();
    // The settled state goes into the list before anyone is told it is there; the
    // recovery that follows takes it as settled.
    if (settled) {
        takeSettled(*settled);
        settledAtLaunch_ = true;
    }
    emit loaded();
}

void MeetingLibrary::whenLoaded(QObject* context, std::function<void()> then) {
    if (loaded_) {
        then();
        return;
    }
    connect(this, &MeetingLibrary::loaded, context ? context : this, std::move(then), Qt::SingleShotConnection);
}

QCoro::Task<void> MeetingLibrary::untilLoaded() {
    if (!loaded_)
        co_await qCoro(this, &MeetingLibrary::loaded);
}

std::optional<SavedMeeting> MeetingLibrary::withWords(const MeetingStore& store, SavedMeeting meeting, QString* why) {
    std::optional<SavedMeeting> file = MeetingStore::readMeeting(store.jsonPath(meeting.id), why);
    if (!file)
        return std::nullopt;
    meeting.takeFromDisk(*file);
    return meeting;
}

std::optional<SavedMeeting> MeetingLibrary::linesLeavingWords(const MeetingStore& store, SavedMeeting meeting) {
    QString why;
    const std::optional<SavedMeeting> file =
        MeetingStore::readMeeting(store.jsonPath(meeting.id), &why, SavedMeeting::Words::leftOnDisk);
    if (!file)
        return std::nullopt;
    meeting.takeFromDisk(*file);
    return meeting;
}

SavedMeeting MeetingLibrary::wordsOrNone(const MeetingStore& store, const SavedMeeting& meeting) {
    QString why;
    if (std::optional<SavedMeeting> whole = withWords(store, meeting, &why))
        return *whole;
    Log::info(QStringLiteral("meeting words not read: ") + meeting.id + QStringLiteral(" (") + why + QLatin1Char(')'));
    if (meeting.linesOnDisk > 0)
        if (std::optional<SavedMeeting> lines = linesLeavingWords(store, meeting))
            return *lines;
    SavedMeeting without = meeting;
    without.takeFromDisk(SavedMeeting{});
    return without;
}

const SavedMeeting* MeetingLibrary::handedOver(const QString& id) const {
    if (writer_.pending(id) == 0)
        return nullptr;
    const StoredMeeting* known = stateOf(id);
    return known && known->writing() && !known->writing()->partlyOnDisk() ? &*known->writing() : nullptr;
}

std::optional<SavedMeeting> MeetingLibrary::whole(const QString& id) const {
    if (const SavedMeeting* refused = unsavedOf(id); refused && !refused->partlyOnDisk())
        return *refused;
    // Its file is behind what waits on the writer.
    if (const SavedMeeting* newest = handedOver(id))
        return *newest;
    if (std::optional<SavedMeeting> changed = wholeInTurn(id))
        return changed;
    const SavedMeeting* m = find(id);
    if (!m)
        return std::nullopt;
    return m->partlyOnDisk() ? wordsOrNone(store_, *m) : *m;
}

QCoro::Task<std::optional<SavedMeeting>> MeetingLibrary::wholeMeeting(QString id) {
    if (const SavedMeeting* refused = unsavedOf(id); refused && !refused->partlyOnDisk())
        co_return *refused;
    if (const SavedMeeting* newest = handedOver(id))
        co_return *newest;
    const SavedMeeting* m = find(id);
    if (!m)
        co_return std::nullopt;
    if (!m->partlyOnDisk())
        co_return *m;
    // A change waits its turn on the writer, to be made to the record read back there: the
    // file holds it only after that.
    if (stateOf(id) && stateOf(id)->hasChangesInTurn())
        co_return co_await readInTurn(*m);
    const StoredMeeting::Reading reading = readWhole(*m);
    QPointer<MeetingLibrary> self(this);
    SavedMeeting whole = co_await reading.result;
    // Forgotten after the asks already queued on this pass have joined it.
    if (self)
        QTimer::singleShot(0, self, [self, id, serial = reading.serial] { self->forgetReading(id, serial); });
    co_return whole;
}

QFuture<SavedMeeting> MeetingLibrary::readInTurn(const SavedMeeting& meeting) {
    auto promise = std::make_shared<QPromise<SavedMeeting>>();
    promise->start();
    QFuture<SavedMeeting> future = promise->future();
    // Beside the meeting's writes: a read changes nothing of what they leave.
    writer_.post(
        meeting.id, MeetingWriter::Kind::beside,
        [store = store_, meeting, promise, chain = state(meeting.id).changesInTurn()] {
            const std::optional<SavedMeeting> newest = chain ? chain->latestRan() : std::nullopt;
            promise->addResult(newest ? *newest : wordsOrNone(store, meeting));
            promise->finish();
        },
        {});
    return future;
}

void MeetingLibrary::readAhead(const QString& id) {
    if (isUnsaved(id) || handedOver(id) || (stateOf(id) && stateOf(id)->hasChangesInTurn()))
        return;
    const SavedMeeting* m = find(id);
    if (!m || !m->partlyOnDisk())
        return;
    // Kept for the page that asked for it, and forgotten if it never asks.
    const quint64 serial = readWhole(*m).serial;
    QTimer::singleShot(readAheadKeepMs, this, [this, id, serial] { forgetReading(id, serial); });
}

StoredMeeting::Reading MeetingLibrary::readWhole(const SavedMeeting& meeting) {
    // A change to any meeting may have changed this one's lines without changing what the
    // list shows of it (a line's text): only a read begun since the last change is shared.
    StoredMeeting& known = state(meeting.id);
    if (const StoredMeeting::Reading* shared = known.readingAt(revision_))
        return *shared;
    QFuture<SavedMeeting> future = OffThread::run([store = store_, meeting] { return wordsOrNone(store, meeting); });
    return known.startReading(StoredMeeting::Reading{revision_, future, ++readings_});
}

const QString* MeetingLibrary::spoken(const SavedMeeting& meeting) const {
    if (meeting.linesOnDisk == 0)
        return nullptr;
    const StoredMeeting* known = stateOf(meeting.id);
    return known ? known->spokenOf(meeting.linesOnDisk) : nullptr;
}

namespace {
QString spokenText(const QList<TranscriptLine>& lines) {
    QStringList texts;
    texts.reserve(lines.size());
    for (const TranscriptLine& l : lines)
        texts.append(l.text);
    return texts.join(QLatin1Char('\n'));
}
}  // namespace

void MeetingLibrary::keepSpoken(const SavedMeeting& whole) {
    if (!spokenKept_)
        return;
    state(whole.id).spokenRead(StoredMeeting::Spoken{whole.transcript.size(), spokenText(whole.transcript)});
}

void MeetingLibrary::readSpoken() {
    spokenKept_ = true;
    if (spokenReading_)
        return;
    QList<QPair<QString, qsizetype>> wanted;
    for (const SavedMeeting& m : std::as_const(meetings_)) {
        if (m.linesOnDisk == 0 || spoken(m))
            continue;
        // A meeting the disk had no room for, or whose write waits its turn, is whole
        // here, not in its file.
        const SavedMeeting* refused = unsavedOf(m.id);
        const SavedMeeting* here = refused ? refused : handedOver(m.id);
        if (here) {
            if (here->transcript.size() == m.linesOnDisk)
                state(m.id).spokenRead(StoredMeeting::Spoken{m.linesOnDisk, spokenText(here->transcript)});
            continue;
        }
        if (!stateOf(m.id) || !stateOf(m.id)->spokenTriedAt(m.linesOnDisk))
            wanted.append({m.id, m.linesOnDisk});
    }
    if (wanted.isEmpty())
        return;
    for (const auto& [id, lines] : std::as_const(wanted))
        state(id).spokenTried(lines);
    spokenReading_ = true;
    using Read = QHash<QString, StoredMeeting::Spoken>;
    auto* watch = new QFutureWatcher<Read>(this);
    connect(watch, &QFutureWatcherBase::finished, this, [this, watch] {
        watch->deleteLater();
        spokenReading_ = false;
        const Read read = watch->future().resultCount() > 0 ? watch->future().result() : Read{};
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            if (const SavedMeeting* m = find(it.key()); m && m->linesOnDisk == it->lines && !spoken(*m))
                state(it.key()).spokenRead(*it);
        emit spokenRead();
    });
    // Only the lines' texts are read (their words stay in the files), off the main thread.
    watch->setFuture(OffThread::run([store = store_, wanted] {
        Read read;
        for (const auto& [id, lines] : wanted) {
            QString why;
            if (const auto m = MeetingStore::readMeeting(store.jsonPath(id), &why, SavedMeeting::Words::leftOnDisk))
                read.insert(id, StoredMeeting::Spoken{m->transcript.size(), spokenText(m->transcript)});
        }
        return read;
    }));
}

void MeetingLibrary::forgetReading(const QString& id, quint64 serial) {
    // Once read, a later ask reads the file again rather than the library holding every
    // word of a meeting nobody shows.
    if (StoredMeeting* known = states_.contains(id) ? states_.at(id).get() : nullptr)
        known->forgetReading(serial);
}

const SavedMeeting* MeetingLibrary::find(const QString& id) const {
    for (const SavedMeeting& m : meetings_)
        if (m.id == id)
            return &m;
    return nullptr;
}

QString MeetingLibrary::newId(const QDateTime& start, const QTimeZone& zone) const {
    return idQuestion(start, zone).answer();
}

MeetingLibrary::IdQuestion MeetingLibrary::idQuestion(const QDateTime& start, const QTimeZone& zone) const {
    IdQuestion q{SavedMeeting::makeId(start, zone), {}, store_, vault_ ? QFileInfo(vault_->meetingFilePath(QStringLiteral("x"))).absolutePath() : QString()};
    for (const SavedMeeting& m : meetings_)
        if (m.id.startsWith(q.base))
            q.listed.insert(m.id);
    return q;
}

namespace {
// Two meetings in the same local second (or a repeated daylight-saving hour) would
// otherwise share one file and the older one would be overwritten.
template <typename Taken>
QString firstFree(const QString& base, Taken taken) {
    QString id = base;
    for (int n = 2; taken(id); ++n)
        id = base + QLatin1Char('-') + QString::number(n);
    return id;
}
}  // namespace

QString MeetingLibrary::IdQuestion::answer() const {
    return firstFree(base, [this](const QString& id) {
        return listed.contains(id) || store.isTaken(id) ||
               (!voiceFolder.isEmpty() && QFileInfo::exists(voiceFolder + QLatin1Char('/') + id + QStringLiteral(".json")));
    });
}

QString MeetingLibrary::IdQuestion::fromList() const {
    return firstFree(base, [this](const QString& id) { return listed.contains(id); });
}

qsizetype MeetingLibrary::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < meetings_.size(); ++i)
        if (meetings_.at(i).id == id)
            return i;
    return -1;
}

void MeetingLibrary::relist(const SavedMeeting& given) {
    const qsizetype at = indexOf(given.id);
    if (at < 0 || meetings_.at(at) == given)
        return;
    // What its file and journal hold already: no later state than the listed one's.
    SavedMeeting meeting = given;
    meeting.revision.value = std::max(given.revision.value, meetings_.at(at).revision.value);
    state(meeting.id).saw(meeting.revision.value);
    emit meetingsAboutToChange();
    meetings_[at] = meeting;
    emit meetingsChanged();
}

QDateTime MeetingLibrary::startOfId(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        return {};
    return QDateTime::fromString(id.left(15), QStringLiteral("yyyyMMdd-HHmmss"));
}

void MeetingLibrary::audioChanged(const QString& id) {
    state(id).audioChanged();
    emit audioRevisionsChanged();
}

RecordingState MeetingLibrary::recordingState(const MeetingStore& store, const SavedMeeting& meeting) {
    if (!meeting.recording)
        return RecordingState::none();
    if (*meeting.recording == SavedMeeting::Recording::deleted)
        return RecordingState::deleted();
    const QStringList files = store.playableFiles(meeting.id);
    return files.isEmpty() ? RecordingState::deleted() : RecordingState::available(files);
}

}  // namespace velmo
