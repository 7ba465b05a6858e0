#include "archive/store/MeetingLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <mutex>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "archive/presentation/Calendar.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/UnkeptMarks.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Preferences.h"
#include "platform/Clock.h"
#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/OffThread.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

// Puts an empty mark file on the disk itself, its name in its folder, as a journal's first
// append is: an empty file is what a full disk still takes, and a mark a power cut takes
// back tells the next launch nothing. 0, or the errno of what failed; a folder that cannot
// be synced at all (a file system that syncs no folders) changes nothing.
int placeMark(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno;
    int error = DiskSync::data(fd);
    ::close(fd);
    if (error != 0)
        return error;
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (DiskSync::folder(folder) == EIO)
            error = EIO;
        ::close(folder);
    }
    return error;
}

QString markFailure(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What a meeting's page says of the talk after its last line kept.
QString talkLostAfter(const QDateTime& last) {
    return QStringLiteral("%1 이후의 대화가 저장되지 않았어요").arg(Calendar::current().format(QStringLiteral("a h:mm"), last));
}

// Whether the meeting says already that a restart took its talk after its last line kept
// (the first of its reasons, as the launch that found it put it there).
bool saysTalkLostForNow(const std::optional<QString>& reason) {
    if (!reason)
        return false;
    const QString first = reason->section(QStringLiteral(" · "), 0, 0);
    return first.startsWith(QStringLiteral("디스크 공간이 부족해 ")) &&
           first.endsWith(QStringLiteral(" 이후의 대화가 저장되지 않았어요"));
}

QString describe(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&e))
        return p->description;
    if (const auto* j = dynamic_cast<const json::JsonError*>(&e))
        return j->message();
    return QString::fromLocal8Bit(e.what());
}

// Where a meeting starting at `start` goes: before the first meeting that started strictly
// earlier, so one with the same start goes after those already listed.
qsizetype insertionPoint(const QList<SavedMeeting>& meetings, const QDateTime& start) {
    for (qsizetype i = 0; i < meetings.size(); ++i)
        if (meetings.at(i).start < start)
            return i;
    return meetings.size();
}

}  // namespace

// The keeps as the keep's thread holds them: every job on that thread reads and changes
// this, one after the other, and the main thread learns of it only from their outcomes.
struct MeetingLibrary::Keeps {
    explicit Keeps(MeetingStore meetings) : store(std::move(meetings)) {}

    // The meetings folder, where the marks go.
    MeetingStore store;
    KeepFolder lasting;
    KeepFolder forNow;
    // The meetings only the keep for now holds, and those whose copy there holds lines
    // the meetings folder does not (their second mark).
    QSet<QString> keptForNow;
    QSet<QString> linesForNow;

    StoredMeeting::KeptState stateOf(const QString& id) const {
        StoredMeeting::KeptState state;
        state.forNow = keptForNow.contains(id);
        state.linesForNow = linesForNow.contains(id);
        state.heldForNow = forNow.holds(id);
        return state;
    }

    // Whether one of the keeps holds the meeting now. `linesNotOnDisk`: its copy holds
    // lines, or a line's text, that its record and journal do not (as the main thread
    // knew when it was handed over).
    bool keep(const SavedMeeting& meeting, bool linesNotOnDisk) {
        const QString& id = meeting.id;
        if (lasting.keep(meeting)) {
            // The lasting keep holds all of it again: a restart loses nothing of it now.
            if (forNow.holds(id))
                forNow.drop(id);
            if (keptForNow.remove(id)) {
                dropMarks(id);
                Log::info(QStringLiteral("meeting kept past a restart again: ") + id);
            }
            return true;
        }
        if (!forNow.keep(meeting))
            return false;
        if (!keptForNow.contains(id)) {
            keptForNow.insert(id);
            // An empty file, which a full disk still takes: the next launch learns from it
            // that part of the meeting was kept where a restart loses it.
            if (const int error = placeMark(store.keptForNowMarkPath(id)); error != 0)
                Log::info(QStringLiteral("meeting kept-for-now mark failed: ") + markFailure(error));
            Log::info(QStringLiteral("meeting kept only until a restart: ") + id + QStringLiteral(" in ") +
                      Paths::display(forNow.folder()));
        }
        // Talk only this copy holds: the next launch, the copy gone, says it was lost (and
        // says nothing of the kind when every line was on disk).
        if (!linesForNow.contains(id) && linesNotOnDisk) {
            if (const int error = placeMark(store.linesForNowMarkPath(id)); error == 0)
                linesForNow.insert(id);
            else
                Log::info(QStringLiteral("meeting lines-for-now mark failed: ") + markFailure(error));
        }
        return true;
    }

    // The meeting stops being kept for now: its marks go.
    void dropMarks(const QString& id) {
        QFile::remove(store.keptForNowMarkPath(id));
        QFile::remove(store.linesForNowMarkPath(id));
        linesForNow.remove(id);
    }
};

namespace {
// What the keep's thread knows the adoption of copies and the keeps' folders by: no
// meeting's identifier.
const QString kKeeps = QStringLiteral("keeps");
}  // namespace

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QObject* parent)
    : QObject(parent), store_(std::move(store)), vault_(vault), loaded_(false) {
    keeps_ = std::make_shared<Keeps>(store_);
    countChanges();
    watchVault();
    startLoading();
}

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QList<SavedMeeting> meetings, QObject* parent)
    : QObject(parent), store_(std::move(store)), vault_(vault), meetings_(std::move(meetings)) {
    keeps_ = std::make_shared<Keeps>(store_);
    countChanges();
    watchVault();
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

MeetingLibrary::~MeetingLibrary() {
    if (clock_ && retryTimer_)
        clock_->cancel(*retryTimer_);
    // A list still being read is not wanted any more; its delivery dies with this object.
    if (loader_.joinable()) {
        loader_.request_stop();
        loader_.join();
    }
    // So is a fold: its journals stay for the next launch.
    if (folder_.joinable()) {
        folder_.request_stop();
        folder_.join();
    }
    // Writes the disk still holds at the end are lost with the process: each meeting is
    // named, and its newest record goes to the keep (one the quit gave up on is there
    // already), as a record that could not be written does.
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> copies;
    // The revision of each copy handed over, which a copy no keep took is marked with.
    QHash<QString, qint64> copied;
    for (const MeetingWriter::Left& left : writer_.end()) {
        if (left.id == kEveryMeeting) {
            Log::info(QStringLiteral("meetings' deletion not finished at the end"));
            continue;
        }
        Log::info(QStringLiteral("meeting writes not finished at the end: %1 (%2 waiting for the disk)").arg(left.id).arg(left.writes));
        const StoredMeeting* known = stateOf(left.id);
        if (!known || known->abandoned() || !known->writing())
            continue;
        if (!keepFolder_.isEmpty() || !forNowFolder_.isEmpty()) {
            copied.insert(left.id, known->writing()->revision.value);
            copies.append({left.id, keepOne(*known->writing())});
        }
    }
    // The keep's thread is waited for as the writer's end is, within its bound: what its
    // disk still holds then is named, and lost with the process.
    for (const MeetingWriter::Left& left : keeper_.end())
        Log::info(QStringLiteral("meeting copies not finished at the end: %1 (%2 waiting for the keep's disk)")
                      .arg(left.id)
                      .arg(left.writes));
    for (const auto& [id, answer] : std::as_const(copies)) {
        if (answer->load() == kKept)
            continue;
        if (answer->load() == kNotKept)
            Log::info(QStringLiteral("meeting not kept at the end: ") + id);
        // No keep holds its newest state: the next launch says so, unless the disk still
        // takes it. Marked on the quit's own thread, whose end is bounded too.
        UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(rescuer_, id, copied.value(id));
    }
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
                const qsizetype count = read->size();
                finishLoading(std::exchange(*read, {}));
                // How long the list took to reach the window, as the user waits for it.
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                Log::info(QStringLiteral("meetings listed: %1 in %2 s").arg(count).arg(took.count(), 0, 'f', 2));
            },
            Qt::QueuedConnection);
    });
}

void MeetingLibrary::finishLoading(QList<SavedMeeting> read) {
    if (loader_.joinable())
        loader_.join();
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
    const QString base = SavedMeeting::makeId(start, zone);
    auto taken = [&](const QString& id) {
        return find(id) || store_.isTaken(id) || (vault_ && QFileInfo::exists(vault_->meetingFilePath(id)));
    };
    // Two meetings in the same local second (or a repeated daylight-saving hour) would
    // otherwise share one file and the older one would be overwritten.
    QString id = base;
    for (int n = 2; taken(id); ++n)
        id = base + QLatin1Char('-') + QString::number(n);
    return id;
}

bool MeetingLibrary::refuse(const SavedMeeting& meeting, bool retrying, bool markEnded) {
    state(meeting.id).changed();
    // The disk still holds the writes of it handed over before: this one would wait for
    // them, and land before them if it did not. Nor is its mark placed, which would wait
    // for the same disk.
    recordNotWritten(meeting, meeting, ETIMEDOUT,
                     QStringLiteral("the disk has not taken the writes of %1 made before").arg(meeting.id), retrying,
                     markEnded, ETIMEDOUT);
    return false;
}

void MeetingLibrary::recordNotWritten(const SavedMeeting& meeting, const SavedMeeting& whole, int error,
                                      const QString& why, bool retrying, bool markEnded, std::optional<int> markPlaced) {
    if (!retrying)
        Log::info(QStringLiteral("meeting write failed: ") + why);
    StoredMeeting& known = state(meeting.id);
    // What could not be written stays here, whole, until a write succeeds.
    const bool was = known.refused(whole, error);
    // The mark is placed on the writer, beside the write: its sync is the disk's as much.
    if (markEnded && meeting.end && !known.marked() && markPlaced) {
        if (*markPlaced == 0)
            known.markPlaced();
        else
            Log::info(QStringLiteral("meeting unsaved mark failed: ") + markFailure(*markPlaced));
    }
    // A meeting that ended unsaved has nothing more coming that would be written: its
    // copy goes to the keep now, not at a quit a crash may never reach.
    if (markEnded && meeting.end)
        keepOne(*known.unsaved());
    if (!was)
        emit unsavedChanged();
    emit writeFailed(meeting.id, error);
    scheduleRetry();
}

void MeetingLibrary::recordWritten(const SavedMeeting& meeting) {
    const QString& id = meeting.id;
    StoredMeeting& known = state(id);
    known.noteOnDisk(meeting);
    // A later state of it, of other content, waits in memory and in the keeps (a change the
    // disk has not taken, the quit having given up on it): this record does not hold it,
    // and nothing of it is let go.
    if (known.holdsNewest(meeting)) {
        if (known.unmark())
            QFile::remove(store_.unsavedMarkPath(id));
        // The record holds what the keeps held (and what only the keep for now did).
        dropKept(id);
        if (known.saved()) {
            Log::info(QStringLiteral("meeting saved after all: ") + id);
            emit unsavedChanged();
        }
    }
    emit written(id);
}

qsizetype MeetingLibrary::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < meetings_.size(); ++i)
        if (meetings_.at(i).id == id)
            return i;
    return -1;
}

void MeetingLibrary::put(const SavedMeeting& meeting) { list(meeting, false); }

void MeetingLibrary::putFolded(const SavedMeeting& meeting) { list(meeting, true); }

void MeetingLibrary::list(const SavedMeeting& meeting, bool folds) {
    // Written in its turn on the writer; a meeting closed now and not written is marked
    // there, so the next launch knows it ended.
    queueWrite(listNow(meeting), folds, {}, true);
}

qint64 MeetingLibrary::nextRevision(const QString& id, qint64 given) {
    // The listed record may be one read from the folder, which its state has not seen.
    const SavedMeeting* listed = find(id);
    return state(id).stamp(std::max(given, listed ? listed->revision.value : 0));
}

SavedMeeting MeetingLibrary::stamped(SavedMeeting meeting) {
    meeting.revision.value = nextRevision(meeting.id, meeting.revision.value);
    return meeting;
}

SavedMeeting MeetingLibrary::listNow(const SavedMeeting& given) {
    // A change of the meeting: a later state than any this library held of it.
    const SavedMeeting meeting = stamped(given);
    emit meetingsAboutToChange();
    const qsizetype at = indexOf(meeting.id);
    // A listed meeting this run has not written yet is listed as its file holds it.
    if (at >= 0 && !isUnsaved(meeting.id) && !meetings_.at(at).partlyOnDisk())
        state(meeting.id).noteOnDiskFirst(meetings_.at(at));
    if (at >= 0)
        meetings_[at] = meeting;
    else
        meetings_.insert(insertionPoint(meetings_, meeting.start), meeting);
    emit meetingsChanged();
    return meeting;
}

void MeetingLibrary::putLater(const SavedMeeting& meeting, std::function<void(bool)> done) {
    queueWrite(listNow(meeting), false, std::move(done));
}

void MeetingLibrary::putFoldedLater(const SavedMeeting& meeting, std::function<void(bool)> done) {
    queueWrite(listNow(meeting), true, std::move(done));
}

void MeetingLibrary::queueWrite(const SavedMeeting& given, bool folds, std::function<void(bool)> done, bool markEnded,
                                bool retrying, std::optional<InTurn> inTurn) {
    const QString id = given.id;
    StoredMeeting& known = state(id);
    known.changed();
    // A meeting the quit gave up on is not written again: refused at once, without a look
    // at the disk, and told after.
    if (known.abandoned()) {
        const bool written = refuse(given, retrying, markEnded);
        if (done)
            QMetaObject::invokeMethod(this, [done, written] { done(written); }, Qt::QueuedConnection);
        return;
    }
    // The file is rewritten whole: lines and words never read into memory come from the
    // whole record of it handed over before (the file is behind that one), else they are
    // read back on the writer, from the file as the writes before this one leave it, and a
    // file they cannot be read from is not written over.
    SavedMeeting meeting = given;
    if (meeting.partlyOnDisk() && !inTurn)
        if (const SavedMeeting* newest = handedOver(id))
            meeting.takeFromDisk(*newest);
    const bool readBack = meeting.partlyOnDisk() || inTurn;
    // What the file held before the change made in turn, once read there.
    auto read = std::make_shared<std::optional<SavedMeeting>>();
    auto whole = std::make_shared<std::optional<SavedMeeting>>();
    // The journal goes with the write of a record that holds it; the appends handed over
    // after this write begin a fresh one.
    const bool dropJournal = (folds || meeting.end) && known.journalGoes();
    known.handOver(meeting, true);
    // A record the disk refused before is behind this one: a change made while this waits
    // its turn (notes at the end, say) is made to this one, not to the older record.
    if (!readBack)
        known.refusedNow(meeting);
    auto journalGone = std::make_shared<bool>(false);
    // A meeting closed now whose record the disk refuses gets its mark there too, on the
    // writer: the mark's sync is the disk's as much as the record's.
    const bool mark = markEnded && meeting.end && !known.marked();
    auto markPlaced = std::make_shared<std::optional<int>>();
    // A record that holds its journal stands alone; one written beside it leaves the
    // appends to go on over both.
    const MeetingWriter::Kind kind = folds || meeting.end ? MeetingWriter::Kind::whole : MeetingWriter::Kind::beside;
    // The changes made in turn before this write, still on their way: what the last one
    // that ran left is the newest whole record, whether or not the disk took it.
    const std::shared_ptr<StoredMeeting::ChangesInTurn> chain =
        inTurn ? known.queueInTurn(inTurn->base, inTurn->change, meeting.revision.value) : known.changesInTurn();
    writer_.post(
        id, kind,
        [store = store_, meeting, readBack, whole, dropJournal, journalGone, mark, markPlaced, inTurn, read, chain] {
            try {
                if (inTurn) {
                    // The change is made here, to the whole record as the changes before
                    // it left it, else read back from the file as the writes before it
                    // leave it: lines and words, however many, are read off the main
                    // thread. Words that cannot be read stay in the file: the change is
                    // kept in memory, and not written over them.
                    QString why;
                    // All the changes before it, whether or not the disk took them.
                    std::optional<SavedMeeting> file = chain->latestRan();
                    if (!file)
                        file = withWords(store, inTurn->base, &why);
                    if (!file)
                        file = linesLeavingWords(store, inTurn->base);
                    if (file) {
                        *read = *file;
                        inTurn->change(*file);
                        file->revision = meeting.revision;
                    }
                    chain->ranOne(file);
                    if (!file)
                        throw PlatformError(EIO, QStringLiteral("the lines of %1.json could not be read back: %2").arg(meeting.id, why));
                    *whole = std::move(file);
                    if ((*whole)->partlyOnDisk())
                        throw PlatformError(EIO, QStringLiteral("the words of %1.json could not be read back: %2").arg(meeting.id, why));
                } else if (readBack) {
                    QString why;
                    if (const std::optional<SavedMeeting> latest = chain ? chain->latestRan() : std::nullopt) {
                        *whole = meeting;
                        (*whole)->takeFromDisk(*latest);
                    }
                    if (!*whole)
                        *whole = withWords(store, meeting, &why);
                    if (!*whole)
                        throw PlatformError(EIO, QStringLiteral("the words of %1.json could not be read back: %2").arg(meeting.id, why));
                }
                store.write(*whole ? **whole : meeting);
            } catch (...) {
                if (mark)
                    *markPlaced = placeMark(store.unsavedMarkPath(meeting.id));
                throw;
            }
            if (dropJournal)
                *journalGone = store.removeJournal(meeting.id);
        },
        [this, meeting, whole, dropJournal, journalGone, markEnded, markPlaced, retrying, read, inTurn,
         done = std::move(done)](const std::optional<MeetingWriter::Failure>& failure) {
            const QString& id = meeting.id;
            StoredMeeting& known = state(id);
            known.toldWhole(writer_.pending(id));
            // A listed meeting this run had not written yet was as its file held it.
            if (*read)
                known.noteOnDiskFirst(**read);
            // The list showed the change made to what it held of the meeting; the change
            // made to the whole record is what it shows now, unless it changed again since.
            if (inTurn) {
                if (*whole)
                    showChangedInTurn(**whole);
                else if (inTurn->shown)
                    notMadeInTurn(meeting, inTurn->base, inTurn->byHand);
                known.toldInTurn();
                // A recovery whose changes were made in turn ends once the last of them
                // shows, after the outcome being told now is handled.
                if (recovering_ && !anyState(&StoredMeeting::repairing) && !anyState(&StoredMeeting::hasChangesInTurn))
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (recovering_ && !anyState(&StoredMeeting::repairing))
                                tellRecovered();
                        },
                        Qt::QueuedConnection);
            }
            // A journal not removed (the write failed, or the removal did) is still this
            // library's own.
            if (dropJournal && !*journalGone)
                known.ownJournal();
            // What went to the disk, or would have: the record read back whole when it was;
            // without it, a change made in turn was not made, and the meeting is as before.
            SavedMeeting unchanged;
            if (inTurn && !*whole) {
                unchanged = inTurn->base;
                unchanged.revision = meeting.revision;
            }
            const SavedMeeting& written = *whole ? **whole : inTurn ? unchanged : meeting;
            // A retry hands over the record as it was kept then: a running meeting's changes
            // kept since (keepRunning) are newer than what it wrote, and stay unsaved.
            const std::optional<SavedMeeting>& kept = known.unsaved();
            const std::optional<SavedMeeting> newer =
                retrying && kept && !(*kept == meeting) ? kept : std::nullopt;
            if (failure) {
                // A newer record of it waits its turn behind this one: that one is what
                // waits in memory and in the keep, not this older one.
                const SavedMeeting* behind = handedOver(id);
                recordNotWritten(meeting, behind ? *behind : newer ? *newer : written, failure->code,
                                 failure->description, retrying, markEnded, *markPlaced);
            } else if (newer) {
                noteOnDisk(written);
                scheduleRetry();
            } else {
                recordWritten(written);
            }
            if (done)
                done(!failure && !newer);
        });
}

bool MeetingLibrary::journalLater(const QString& id, const QByteArray& entries, const SavedMeeting& given,
                                  std::function<void(bool)> done) {
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    StoredMeeting& known = state(id);
    if (known.abandoned() || (known.isUnsaved() && !known.wholeQueued()))
        return false;
    // The entries change the meeting: what they hold is a later state than any before, and
    // the listed meeting (left as it is otherwise) counts from it.
    const SavedMeeting holding = stamped(given);
    meetings_[at].revision = holding.revision;
    // As journal: a journal this library began is not begun afresh. One begun by an append
    // still waiting its turn counts as begun: should that append fail, this one is refused
    // with it (the writer refuses appends after a failed write of the meeting).
    const bool mayStart = known.startsJournal();
    known.handOver(holding, false);
    // Behind a whole write of a record the disk refused: as there, a change made meanwhile
    // is made to what these entries hold.
    if (!holding.partlyOnDisk())
        known.refusedNow(holding);
    // Entries handed over while the disk is busy go with these in one write and one sync:
    // `mayStart` is the first one's, and the later ones never begin a journal.
    writer_.postAppend(
        id, entries, [store = store_, id, mayStart](const QByteArray& all) { store.appendJournal(id, all, mayStart); },
        [this, id, holding, done = std::move(done)](const std::optional<MeetingWriter::Failure>& failure) {
            state(id).told(writer_.pending(id));
            if (failure) {
                Log::info(QStringLiteral("meeting journal write failed: ") + failure->description);
            } else if (indexOf(id) >= 0) {
                noteOnDisk(holding);
            }
            if (done)
                done(!failure);
        });
    return true;
}

bool MeetingLibrary::finishWrites(qint64 withinMs) {
    if (writer_.pending() == 0 || writer_.settle({}, withinMs))
        return true;
    for (const QString& id : writer_.waiting()) {
        if (id == kEveryMeeting) {
            Log::info(QStringLiteral("quit: meetings' deletion not finished"));
            continue;
        }
        Log::info(QStringLiteral("quit: meeting writes not finished: %1 (%2 waiting for the disk)").arg(id).arg(writer_.pending(id)));
        StoredMeeting& known = state(id);
        const bool unsavedNow = known.abandon();
        // A deletion still waiting behind them is finished by the next launch, which the
        // keeps tell (the keep for now at once, the lasting keep as its disk takes it);
        // nothing of the meeting is kept.
        if (known.isBeingRemoved()) {
            keeper_.post(id, MeetingWriter::Kind::whole, [keeps = keeps_, id] { keeps->lasting.markRemoved(id); }, {});
            if (!forNowFolder_.isEmpty())
                rescuer_.post(
                    id, MeetingWriter::Kind::whole,
                    [folder = forNowFolder_, own = forNowOwn_, id] { KeepFolder(folder, own).markRemoved(id); }, {});
            forgetUnsaved(id);
            continue;
        }
        if (unsavedNow)
            emit unsavedChanged();
    }
    return false;
}

bool MeetingLibrary::journal(const QString& id, const QByteArray& entries, const SavedMeeting& holding) {
    if (!journal(id, entries))
        return false;
    noteOnDisk(holding);
    return true;
}

bool MeetingLibrary::journal(const QString& id, const QByteArray& entries) {
    // Behind writes still waiting their turn, only a whole write (which takes its turn
    // after them) keeps the entries in order.
    if (indexOf(id) < 0 || isUnsaved(id) || state(id).abandoned() || writer_.pending(id) > 0)
        return false;
    // A journal this library began holds entries its record lacks: one gone since (a sync
    // tool's rename, a user tidying up) is not begun afresh, or a crash would lose them.
    // The record is written whole instead, and a fresh journal follows it.
    try {
        store_.appendJournal(id, entries, !state(id).journaled());
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("meeting journal write failed: ") + e.description);
        return false;
    }
    state(id).appendedAtOnce();
    return true;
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

std::optional<SavedMeeting> MeetingLibrary::wholeToChange(qsizetype at) {
    const SavedMeeting& listed = meetings_.at(at);
    const QString& id = listed.id;
    // What could not be written waits here, whole (or, its words unreadable, as whole as
    // it can be, which writing it then refuses to lose).
    if (const SavedMeeting* refused = unsavedOf(id))
        return *refused;
    if (!listed.partlyOnDisk())
        return listed;
    // Handed to the writer and not on the disk yet: the newest of it is here, whole.
    if (const SavedMeeting* newest = handedOver(id))
        return *newest;
    // Its lines (or their words) are in its file only: however few, they are read back on
    // the writer, where the change is made (see change), never here.
    return std::nullopt;
}

std::optional<SavedMeeting> MeetingLibrary::wholeInTurn(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    if (!known)
        return std::nullopt;
    return known->wholeInTurn([this](const SavedMeeting& base) { return wordsOrNone(store_, base); });
}

void MeetingLibrary::showChangedInTurn(const SavedMeeting& whole) {
    const qsizetype at = indexOf(whole.id);
    if (at < 0 || meetings_.at(at).revision.value != whole.revision.value)
        return;
    const SavedMeeting& listed = meetings_.at(at);
    const bool linesOnDisk = listed.linesOnDisk > 0;
    if (linesOnDisk)
        keepSpoken(whole);
    // Lines it listed as left in the file stay so; lines listed with their words left
    // there are listed as the change left them, words and all, as a change made here lists
    // them.
    const SavedMeeting shown = linesOnDisk ? whole.withLinesOnDisk() : whole;
    if (shown == listed && shown.linesOnDisk == listed.linesOnDisk)
        return;
    emit meetingsAboutToChange();
    meetings_[at] = shown;
    emit meetingsChanged();
}

void MeetingLibrary::notMadeInTurn(const SavedMeeting& shown, const SavedMeeting& before, bool byHand) {
    const QString& id = shown.id;
    // A later change of it holds this one too (made to what the list showed): its own
    // outcome tells.
    const qsizetype at = indexOf(id);
    if (at < 0 || meetings_.at(at).revision.value != shown.revision.value || writer_.pending(id) > 0)
        return;
    SavedMeeting again = before;
    again.revision = shown.revision;
    emit meetingsAboutToChange();
    meetings_[at] = again;
    emit meetingsChanged();
    // An edit says so itself, once it hears the outcome.
    if (!byHand)
        emit editFailed(id);
}

bool MeetingLibrary::change(const QString& id, const std::function<void(SavedMeeting&)>& change, bool markEnded,
                            std::function<void(bool)> done, bool byHand, Reads reads) {
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    // A record whose lines (or their words) stay in its file keeps them there until the
    // change is made on the writer, however few they are.
    std::optional<SavedMeeting> whole = wholeToChange(at);
    if (!whole) {
        // The change may read or edit any line, and the lines (or their words) are in the
        // file only: it is made on the writer, in its turn, to the whole record read back
        // there, so that however long the record, the main thread reads none of it. One
        // that needs no line to be there (notes being written, a title, a pin, a length)
        // shows at once all the same, made to what the list holds of the meeting; what it
        // does to the lines shows once made there (showChangedInTurn), and should it not be
        // made there at all, it is taken back (notMadeInTurn). Any other shows once made
        // there: made here to a record without its lines, it could read a line that is not
        // there.
        const SavedMeeting before = meetings_.at(at);
        SavedMeeting shown = before;
        const bool atOnce = byHand || reads == Reads::listed;
        if (atOnce) {
            change(shown);
            if (before.linesOnDisk > 0)
                shown = shown.withLinesOnDisk();
        }
        shown.revision.value = nextRevision(id, before.revision.value);
        emit meetingsAboutToChange();
        meetings_[at] = shown;
        emit meetingsChanged();
        queueWrite(shown, false, std::move(done), markEnded, false, InTurn{before, change, atOnce, byHand});
        return true;
    }
    // A listed meeting this run has not written yet is as its file holds it.
    if (!isUnsaved(id) && writer_.pending(id) == 0)
        state(id).noteOnDiskFirst(*whole);
    const bool linesOnDisk = meetings_.at(at).linesOnDisk > 0;
    change(*whole);
    whole->revision.value = nextRevision(id, whole->revision.value);
    if (linesOnDisk)
        keepSpoken(*whole);
    emit meetingsAboutToChange();
    meetings_[at] = linesOnDisk ? whole->withLinesOnDisk() : *whole;
    emit meetingsChanged();
    // Written in its turn on the writer, after what it was handed before: the main thread
    // never waits for the disk to take it.
    queueWrite(*whole, false, std::move(done), markEnded);
    return true;
}

std::optional<bool> MeetingLibrary::changeNow(qsizetype at, const std::function<void(SavedMeeting&)>& change) {
    const QString id = meetings_.at(at).id;
    const SavedMeeting* pending = unsavedOf(id);
    // Its writes are refused at once, and nothing of it is read back on the main thread:
    // the change is made to the record waiting in memory, else to what the list holds. One
    // whose lines are in its file only is not made at all: it may need any line, the disk
    // would take none of it, and the keep takes no record without its lines.
    SavedMeeting whole = pending ? *pending : meetings_.at(at);
    if (whole.linesOnDisk > 0) {
        Log::info(QStringLiteral("meeting write failed: the lines of %1.json are not read back after the quit "
                                 "gave up on its writes: change not made")
                      .arg(id));
        state(id).notChanged(ETIMEDOUT);
        emit writeFailed(id, ETIMEDOUT);
        return std::nullopt;
    }
    // A listed meeting this run has not written yet is as its file holds it.
    if (!pending)
        state(id).noteOnDiskFirst(whole);
    const bool linesOnDisk = meetings_.at(at).linesOnDisk > 0;
    change(whole);
    whole.revision.value = nextRevision(id, whole.revision.value);
    if (linesOnDisk)
        keepSpoken(whole);
    emit meetingsAboutToChange();
    meetings_[at] = linesOnDisk ? whole.withLinesOnDisk() : whole;
    emit meetingsChanged();
    return refuse(whole);
}

void MeetingLibrary::update(const QString& id, const std::function<void(SavedMeeting&)>& change, Reads reads) {
    // The change shows at once and its write takes its turn on the writer, after what the
    // meeting's writes still wait for (one that just ended: its notes, its recording's
    // length, a late answer), so that a slow disk holds that thread and never this one. A
    // change to an ended meeting that cannot be written is kept as soon as its write
    // fails, as its end was. One whose journal a recovery is folding too: the fold is made
    // again over what the change leaves (refold).
    if (!state(id).abandoned()) {
        // Behind the writes of its end, its file may never have been written closed: a
        // failure marks it as ended too, as the end's own would.
        const bool behind = writer_.pending(id) > 0;
        this->change(
            id, change, behind,
            [this, id, behind](bool written) {
                if (written || behind)
                    return;
                if (const SavedMeeting* refused = unsavedOf(id); refused && refused->end)
                    keepOne(*refused);
            },
            false, reads);
        return;
    }
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    if (changeNow(at, change) == std::optional<bool>(false))
        if (const SavedMeeting* refused = unsavedOf(id); refused && refused->end)
            keepOne(*refused);
}

bool MeetingLibrary::editLater(const QString& id, const std::function<void(SavedMeeting&)>& change,
                               std::function<void(bool)> done) {
    const qsizetype at = indexOf(id);
    if (at < 0) {
        if (done)
            done(false);
        return false;
    }
    const SavedMeeting listed = meetings_.at(at);
    const std::optional<SavedMeeting> before = state(id).unsaved();
    const bool handed = this->change(id, change, false, [this, id, listed, before, done](bool written) {
        // A write of the meeting handed over after this one holds the change too: its own
        // outcome tells whether the change is kept.
        if (written || writer_.pending(id) > 0) {
            if (done)
                done(written);
            return;
        }
        // Not on disk, so not done: the list shows what it showed before.
        if (const qsizetype now = indexOf(id); now >= 0) {
            emit meetingsAboutToChange();
            meetings_[now] = listed;
            emit meetingsChanged();
        }
        if (before) {
            state(id).keepUnsaved(*before);
        } else if (state(id).saved()) {
            emit unsavedChanged();
        }
        emit editFailed(id);
        if (done)
            done(false);
    }, true);
    if (!handed) {
        emit editFailed(id);
        if (done)
            done(false);
    }
    return handed;
}

bool MeetingLibrary::edit(const QString& id, const std::function<void(SavedMeeting&)>& change,
                          std::function<void(bool)> done) {
    // The edit takes its turn on the writer, after the meeting's writes still waiting there
    // (one that just ended): it shows at once, and its outcome is told when it comes.
    if (!state(id).abandoned())
        return editLater(id, change, std::move(done));
    const auto tell = [&done](bool kept) {
        if (done)
            done(kept);
        return kept;
    };
    const qsizetype at = indexOf(id);
    if (at < 0)
        return tell(false);
    const SavedMeeting listed = meetings_.at(at);
    const std::optional<SavedMeeting> before = state(id).unsaved();
    const std::optional<bool> written = changeNow(at, change);
    if (written && *written)
        return tell(true);
    if (!written) {
        emit editFailed(id);
        return tell(false);
    }
    // Not on disk, so not done: the list shows what it showed before.
    emit meetingsAboutToChange();
    meetings_[at] = listed;
    emit meetingsChanged();
    if (before) {
        state(id).keepUnsaved(*before);
    } else {
        state(id).saved();
        emit unsavedChanged();
    }
    emit editFailed(id);
    return tell(false);
}

bool MeetingLibrary::saveUnsaved() {
    retryUnsaved({});
    if (vault_)
        vault_->saveUnsaved();
    return !hasUnsaved();
}

void MeetingLibrary::retryUnsaved(std::function<void()> told) {
    auto left = std::make_shared<int>(0);
    eachUnsaved([this, &left, &told](const QString& id, const SavedMeeting& meeting) {
        // A write of it waiting its turn there is tried already: its outcome tells.
        if (writer_.pending(id) > 0)
            return;
        ++*left;
        queueWrite(meeting, false,
                   [left, told](bool) {
                       if (--*left == 0 && told)
                           told();
                   },
                   false, true);
    });
    if (*left == 0 && told)
        told();
}

bool MeetingLibrary::hasUnsaved() const { return hasUnsavedRecords() || (vault_ && vault_->hasUnsaved()); }

void MeetingLibrary::setClock(Clock* clock) {
    if (clock_ && retryTimer_)
        clock_->cancel(*retryTimer_);
    retryTimer_.reset();
    clock_ = clock;
    scheduleRetry();
}

void MeetingLibrary::scheduleRetry() {
    if (!clock_ || retryTimer_ || !hasUnsaved())
        return;
    retryTimer_ = clock_->callAfter(retryMs, [this] {
        retryTimer_.reset();
        // Once the writer has told every retry, what still cannot be written is kept
        // afresh, as it then stands, on the keep's thread.
        retryUnsaved([this] {
            if (hasUnsavedRecords())
                keepUnsavedLater();
        });
        if (vault_)
            vault_->saveUnsaved();
        scheduleRetry();
    });
}

void MeetingLibrary::setKeep(const QString& folder, const QString& forNow, int forNowOwn) {
    keepFolder_ = folder;
    forNowFolder_ = forNow;
    forNowOwn_ = forNowOwn;
    // In their turn on the keep's thread, after the copies handed to the keeps before.
    keeper_.post(
        kKeeps, MeetingWriter::Kind::whole,
        [keeps = keeps_, folder, forNow, forNowOwn] {
            keeps->lasting = KeepFolder(folder);
            keeps->forNow = KeepFolder(forNow, forNowOwn);
        },
        {});
}

namespace {
QString keepName(const QString& meetings) {
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QFileInfo(meetings).absoluteFilePath()));
    return QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}
}  // namespace

QString MeetingLibrary::standardKeep(const QString& meetings) {
    return Paths::stateDir() + QStringLiteral("/kept-meetings/") + keepName(meetings);
}

QString MeetingLibrary::standardKeepForNow(const QString& meetings) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    return runtime + QStringLiteral("/velmo/kept-meetings/") + keepName(meetings);
}

std::shared_ptr<std::atomic<int>> MeetingLibrary::keepOne(const SavedMeeting& meeting) {
    auto answer = std::make_shared<std::atomic<int>>(0);
    const QString id = meeting.id;
    StoredMeeting& known = state(id);
    known.handedToKeep();
    // What the disk holds of its lines is this thread's to know: decided before it goes.
    const bool linesNotOnDisk = known.holdsLinesNotOnDisk(meeting);
    auto kept = std::make_shared<StoredMeeting::KeptState>();
    keeper_.post(
        id, MeetingWriter::Kind::whole,
        [keeps = keeps_, meeting, linesNotOnDisk, kept, answer] {
            try {
                kept->kept = keeps->keep(meeting, linesNotOnDisk);
            } catch (...) {
                answer->store(kNotKept);
                throw;
            }
            const bool took = kept->kept;
            *kept = keeps->stateOf(meeting.id);
            kept->kept = took;
            answer->store(took ? kKept : kNotKept);
        },
        [this, id, kept, drops = known.keepDrops(), all = keepDropsAll_](const std::optional<MeetingWriter::Failure>& failure) {
            if (failure) {
                Log::info(QStringLiteral("meeting not kept either: ") + id + QStringLiteral(" (") + failure->description +
                          QLatin1Char(')'));
                return;
            }
            keptNow(id, *kept, drops, all);
        });
    return answer;
}

void MeetingLibrary::keptNow(const QString& id, const StoredMeeting::KeptState& kept, quint64 dropsBefore,
                             quint64 allDropsBefore) {
    StoredMeeting& known = state(id);
    // A drop handed over since has the last word on what the keeps hold of it.
    if (known.keepDrops() != dropsBefore || keepDropsAll_ != allDropsBefore)
        return;
    const int moved = known.kept(kept);
    if (moved > 0)
        emit keptForNow(id);
    else if (moved < 0)
        // The lasting keep took it again.
        emit unsavedChanged();
}

bool MeetingLibrary::holdsLinesNotOnDisk(const SavedMeeting& meeting) const {
    const StoredMeeting* known = stateOf(meeting.id);
    return known ? known->holdsLinesNotOnDisk(meeting) : meeting.hasLines();
}

QDateTime MeetingLibrary::startOfId(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        return {};
    return QDateTime::fromString(id.left(15), QStringLiteral("yyyyMMdd-HHmmss"));
}

void MeetingLibrary::forgetLost() {
    if (lost_.isEmpty())
        return;
    for (const Lost& lost : std::as_const(lost_)) {
        if (lost.changesNotKept)
            keeper_.post(kKeeps, MeetingWriter::Kind::whole,
                         [unkept = UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_), id = lost.id] { unkept.forget(id); }, {});
        // Kept for now again in this run under the same identifier: its marks are its own.
        if (isKeptForNow(lost.id))
            continue;
        for (const QString& mark : {store_.keptForNowMarkPath(lost.id), store_.linesForNowMarkPath(lost.id)})
            if (QFileInfo::exists(mark) && !QFile::remove(mark))
                Log::info(QStringLiteral("meeting lost-at-restart mark not removed: ") + Paths::display(mark));
    }
    lost_.clear();
    emit lostChanged();
}

bool MeetingLibrary::keepUnsaved() {
    if (keepFolder_.isEmpty() && forNowFolder_.isEmpty())
        return !hasUnsavedRecords();
    const QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> handed = keepUnsavedLater();
    if (handed.isEmpty()) {
        // The marks of deletions the disk had not taken, in the keep for now.
        if (rescuer_.pending() > 0)
            rescuer_.settle({}, keepWaitMs);
        return true;
    }
    // The copies are made in their turn, after what the keep was handed before (a running
    // meeting's appends): the wait is for all of it, within its own bound.
    keeper_.settle({}, keepWaitMs);
    QStringList refused;
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> late;
    for (const auto& [id, answer] : handed) {
        const int kept = answer->load();
        if (kept == kKept)
            continue;
        if (kept == 0) {
            Log::info(QStringLiteral("quit: meeting copies not finished: %1 (%2 waiting for the keep's disk)")
                          .arg(id)
                          .arg(keeper_.pending(id)));
            late.append({id, answer});
            continue;
        }
        refused.append(id);
    }
    // What the keep's disk did not take within its bound (often the meetings folder's own
    // slow disk) goes to the keep for now, on another file system, on a thread of its own:
    // the process's end would lose it otherwise.
    const bool rescued = keepForNowAtQuit(late);
    // Both keeps refused these outright: the next launch says so (marked after the copies
    // for now, which no slow mark holds up).
    for (const QString& id : std::as_const(refused))
        if (const SavedMeeting* refusedNow = unsavedOf(id))
            UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(rescuer_, id, refusedNow->revision.value);
    return rescued && refused.isEmpty();
}

bool MeetingLibrary::keepForNowAtQuit(const QList<QPair<QString, std::shared_ptr<std::atomic<int>>>>& late) {
    if (late.isEmpty())
        return true;
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> rescued;
    QHash<QString, qint64> unkept;
    for (const auto& [id, answer] : late) {
        const SavedMeeting* it = unsavedOf(id);
        if (it)
            unkept.insert(id, it->revision.value);
        if (forNowFolder_.isEmpty() || !it || it->partlyOnDisk())
            continue;
        auto kept = std::make_shared<std::atomic<int>>(0);
        rescuer_.post(
            id, MeetingWriter::Kind::whole,
            [folder = forNowFolder_, own = forNowOwn_, store = store_, meeting = *it,
             linesNotOnDisk = holdsLinesNotOnDisk(*it), kept] {
                // A keep of its own: the keep's thread may still be writing to its keeps.
                KeepFolder forNow(folder, own);
                const bool done = forNow.keep(meeting);
                kept->store(done ? kKept : kNotKept);
                if (!done)
                    return;
                Log::info(QStringLiteral("quit: meeting kept only until a restart: ") + meeting.id);
                // The marks tell the next launch, should a restart take the copy, what it
                // lost; the quit does not wait for the slow disk to take them.
                if (const int error = placeMark(store.keptForNowMarkPath(meeting.id)); error != 0)
                    Log::info(QStringLiteral("meeting kept-for-now mark failed: ") + markFailure(error));
                if (linesNotOnDisk)
                    if (const int error = placeMark(store.linesForNowMarkPath(meeting.id)); error != 0)
                        Log::info(QStringLiteral("meeting lines-for-now mark failed: ") + markFailure(error));
            },
            {});
        rescued.append({id, kept});
    }
    if (!rescued.isEmpty())
        rescuer_.settle({}, keepWaitMs);
    bool all = rescued.size() == late.size();
    for (const auto& [id, kept] : std::as_const(rescued)) {
        if (kept->load() == kKept)
            continue;
        all = false;
        Log::info(QStringLiteral("quit: meeting not kept for now either: ") + id);
    }
    // What neither keep took in time is marked for the next launch, behind the copies for
    // now: one of them that lands late leaves no mark.
    for (const auto& [id, answer] : late) {
        if (!unkept.contains(id))
            continue;
        const auto copy = std::find_if(rescued.cbegin(), rescued.cend(), [&](const auto& r) { return r.first == id; });
        std::shared_ptr<std::atomic<int>> kept = copy != rescued.cend() ? copy->second : nullptr;
        if (kept && kept->load() == kKept)
            continue;
        UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(rescuer_, id, unkept.value(id), [kept] {
            return kept && kept->load() == kKept;
        });
    }
    return all;
}

QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> MeetingLibrary::keepUnsavedLater() {
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> handed;
    if (keepFolder_.isEmpty() && forNowFolder_.isEmpty())
        return handed;
    eachUnsaved([this, &handed](const QString& id, const SavedMeeting& meeting) {
        handed.append({id, keepOne(meeting)});
    });
    return handed;
}

void MeetingLibrary::dropKept(const QString& id) {
    // Nothing of it was handed to the keep: nothing there is this run's to drop.
    StoredMeeting& known = state(id);
    if (!known.inKeep())
        return;
    known.dropped();
    keeper_.post(
        id, MeetingWriter::Kind::whole,
        [keeps = keeps_, id] {
            keeps->lasting.drop(id);
            keeps->forNow.drop(id);
            // The record holds what only the keep for now held.
            if (keeps->keptForNow.remove(id))
                keeps->dropMarks(id);
        },
        {});
}

void MeetingLibrary::keepRunning(const SavedMeeting& given) {
    if (!isUnsaved(given.id))
        return;
    const SavedMeeting meeting = stamped(given);
    if (const qsizetype at = indexOf(meeting.id); at >= 0)
        meetings_[at].revision = meeting.revision;
    state(meeting.id).keepUnsaved(meeting);
    keepOne(meeting);
}

void MeetingLibrary::bringBackKept() {
    // The newest copy of each meeting, from either keep; the others go once it is written.
    // The copies are read here, through keeps of this reading's own: the keep's thread
    // writes only copies of meetings this run handed it (unsaved here, or with a copy or a
    // drop of theirs still on that thread, skipped as newer), and adopts what is read in its
    // turn, before the drops that follow here.
    QHash<QString, KeepFolder::Copy> newest;
    QList<KeepFolder::Copy> adopted[2];
    const bool emptying = keeper_.pending(kEveryMeeting) > 0;
    const KeepFolder reading[2] = {KeepFolder(keepFolder_), KeepFolder(forNowFolder_, forNowOwn_)};
    // Deletions the last run's disk had not taken: finished now, their copies left alone
    // (the deletion drops them).
    QSet<QString> removals;
    for (int k = 0; k < 2 && !emptying; ++k)
        for (const QString& id : reading[k].removals())
            removals.insert(id);
    for (int k = 0; k < 2 && !emptying; ++k) {
        for (const KeepFolder::Copy& copy : reading[k].copies()) {
            // This run holds a newer record of it.
            if (isUnsaved(copy.meeting.id) || keeper_.pending(copy.meeting.id) > 0 ||
                removals.contains(copy.meeting.id))
                continue;
            adopted[k].append(copy);
            StoredMeeting& known = state(copy.meeting.id);
            known.adopted(k == 1);
            const auto it = newest.constFind(copy.meeting.id);
            // Of the two keeps' copies, the later state; the later file only between
            // copies of the same revision (or an earlier version's, without one).
            const bool later = it == newest.cend() ||
                               (copy.meeting.revision.value != it->meeting.revision.value
                                    ? copy.meeting.revision.value > it->meeting.revision.value
                                    : copy.keptAt > it->keptAt);
            if (later)
                newest.insert(copy.meeting.id, copy);
        }
    }
    // The copy goes back only when it holds a later state of the meeting than its record:
    // a record written after the copy was made (whose copy could not be removed then)
    // holds a later revision, and one the disk took only after the quit had kept a newer
    // copy (a write that outlived the quit's bound) an earlier one, whatever its file's
    // time. Only copies and records an earlier version left, neither with a revision, are
    // told apart by their times.
    QSet<QString> older;
    for (const KeepFolder::Copy& kept : std::as_const(newest)) {
        const SavedMeeting* listed = find(kept.meeting.id);
        if (!listed)
            continue;
        const qint64 record = listed->revision.value;
        const qint64 copy = kept.meeting.revision.value;
        if (record != 0 || copy != 0) {
            if (copy <= record)
                older.insert(kept.meeting.id);
            continue;
        }
        const QFileInfo onDisk(store_.jsonPath(kept.meeting.id));
        if (onDisk.exists() && onDisk.lastModified() > kept.keptAt)
            older.insert(kept.meeting.id);
    }
    // What only the keep for now held of the others: their marks say so.
    QSet<QString> forNow;
    QSet<QString> linesForNow;
    for (const KeepFolder::Copy& copy : std::as_const(adopted[1])) {
        const QString& id = copy.meeting.id;
        if (!older.contains(id) && QFileInfo::exists(store_.keptForNowMarkPath(id))) {
            forNow.insert(id);
            if (QFileInfo::exists(store_.linesForNowMarkPath(id)))
                linesForNow.insert(id);
        }
    }
    if (!adopted[0].isEmpty() || !adopted[1].isEmpty())
        keeper_.post(
            kKeeps, MeetingWriter::Kind::whole,
            [keeps = keeps_, lasting = adopted[0], held = adopted[1], forNow, linesForNow] {
                for (const KeepFolder::Copy& copy : lasting)
                    keeps->lasting.adopt(copy);
                for (const KeepFolder::Copy& copy : held)
                    keeps->forNow.adopt(copy);
                keeps->keptForNow.unite(forNow);
                keeps->linesForNow.unite(linesForNow);
            },
            {});
    QStringList finishing = removals.values();
    finishing.sort();
    for (const QString& id : std::as_const(finishing)) {
        // Taken since, in this run: its deletion was before.
        if (isUnsaved(id) || writer_.pending(id) > 0 || keeper_.pending(id) > 0)
            continue;
        Log::info(QStringLiteral("meeting deletion finished at launch: ") + id);
        if (!remove(id))
            continue;
        keeper_.post(
            id, MeetingWriter::Kind::whole,
            [keeps = keeps_, id] {
                keeps->lasting.forgetRemoval(id);
                keeps->forNow.forgetRemoval(id);
            },
            {});
    }
    QList<KeepFolder::Copy> copies = newest.values();
    std::sort(copies.begin(), copies.end(),
              [](const KeepFolder::Copy& a, const KeepFolder::Copy& b) { return a.meeting.id < b.meeting.id; });
    for (const KeepFolder::Copy& kept : std::as_const(copies)) {
        const SavedMeeting& copy = kept.meeting;
        if (older.contains(copy.id)) {
            Log::info(QStringLiteral("kept meeting older than its record, removed: ") + copy.id);
            dropKept(copy.id);
            continue;
        }
        // Listed as it was kept, and written as any change is: when the folder still
        // refuses it, it waits in memory (and in the keeps) and is tried again.
        StoredMeeting& known = state(copy.id);
        known.saw(copy.revision.value);
        if (forNow.contains(copy.id))
            known.broughtBackForNow(linesForNow.contains(copy.id));
        // The copy holds everything its journal did (a journal takes no entry while its
        // record is unsaved): the journal is not folded in, and goes once the copy is
        // written.
        if (QFileInfo::exists(store_.journalPath(copy.id)))
            known.ownJournal();
        emit meetingsAboutToChange();
        if (const qsizetype at = indexOf(copy.id); at >= 0)
            meetings_[at] = copy;
        else
            meetings_.insert(insertionPoint(meetings_, copy.start), copy);
        emit meetingsChanged();
        queueWrite(copy, true,
                   [id = copy.id](bool written) {
                       Log::info((written ? QStringLiteral("kept meeting written back: ")
                                          : QStringLiteral("kept meeting not written back yet: ")) +
                                 id);
                   },
                   false);
    }
}

void MeetingLibrary::forgetUnsaved(const QString& id) {
    StoredMeeting& known = state(id);
    known.unmark();
    if (known.saved())
        emit unsavedChanged();
}

bool MeetingLibrary::remove(const QString& id) {
    // Writes of the meeting still wait their turn: its files go after them (or a write
    // would bring its record back), on the writer, and the list lets it go at once.
    if (!state(id).abandoned() && writer_.pending(id) > 0) {
        const qsizetype at = indexOf(id);
        const std::optional<SavedMeeting> listed = at >= 0 ? std::optional<SavedMeeting>(meetings_.at(at)) : std::nullopt;
        unlist(id);
        state(id).removalHanded();
        writer_.post(
            id, MeetingWriter::Kind::whole, [store = store_, id] { store.deleteMeeting(id); },
            [this, id, listed](const std::optional<MeetingWriter::Failure>& failure) {
                state(id).removalTold();
                if (failure) {
                    Log::info(QStringLiteral("meeting delete failed: ") + failure->description);
                    // A record whose file stays would come back at the next launch: it is
                    // listed again.
                    if (SavedMeeting::isValidId(id) && QFileInfo::exists(store_.jsonPath(id))) {
                        if (listed && indexOf(id) < 0) {
                            emit meetingsAboutToChange();
                            meetings_.insert(insertionPoint(meetings_, listed->start), *listed);
                            emit meetingsChanged();
                        }
                        return;
                    }
                }
                forgetRemoved(id);
            });
        return true;
    }
    bool gone = true;
    try {
        store_.deleteMeeting(id);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting delete failed: ") + describe(e));
        gone = false;
        // A record whose file stays would come back at the next launch: it stays listed.
        if (SavedMeeting::isValidId(id) && QFileInfo::exists(store_.jsonPath(id)))
            return false;
    }
    unlist(id);
    forgetRemoved(id);
    return gone;
}

void MeetingLibrary::unlist(const QString& id) {
    if (!loaded_)
        state(id).removeWhileLoading();
    if (find(id)) {
        emit meetingsAboutToChange();
        meetings_.removeIf([&](const SavedMeeting& m) { return m.id == id; });
        emit meetingsChanged();
    }
}

void MeetingLibrary::forgetRemoved(const QString& id) {
    StoredMeeting& known = state(id);
    known.forgetSpoken();
    forgetUnsaved(id);
    known.forgetFiles();
    known.dropped();
    keeper_.post(
        id, MeetingWriter::Kind::whole,
        [keeps = keeps_, id] {
            keeps->lasting.drop(id, true);
            keeps->forNow.drop(id, true);
            keeps->keptForNow.remove(id);
            keeps->linesForNow.remove(id);
        },
        {});
    if (vault_)
        vault_->forgetMeeting(id);
}

bool MeetingLibrary::removeAll() {
    // A meeting being recorded would lose its sound mid-write and be written back at once.
    for (const SavedMeeting& m : std::as_const(meetings_)) {
        if (!m.end && m.recording == SavedMeeting::Recording::kept &&
            MeetingRecorder::isBeingWritten(store_.recordingPath(m.id))) {
            Log::info(QStringLiteral("meetings delete refused: a recording is running (") + m.id + QLatin1Char(')'));
            return false;
        }
    }
    QStringList before;
    for (const SavedMeeting& m : std::as_const(meetings_))
        before.append(m.id);
    // Writes still waiting their turn (a meeting that just ended) go first, or one would
    // bring its record back: the files go after them, on the writer, and the list empties
    // at once. A deletion that fails then lists again what the folder holds and tells
    // `removeAllFailed`.
    if (writer_.pending() > 0) {
        clearList();
        writer_.post(
            kEveryMeeting, MeetingWriter::Kind::whole, [store = store_] { store.deleteAll(); },
            [this, before](const std::optional<MeetingWriter::Failure>& failure) {
                if (!failure) {
                    forgetAll();
                    return;
                }
                Log::info(QStringLiteral("meetings delete failed: ") + failure->description);
                relistAfterFailedRemoval(before, true);
            });
        return true;
    }
    try {
        store_.deleteAll();
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meetings delete failed: ") + describe(e));
        relistAfterFailedRemoval(before, false);
        return false;
    }
    clearList();
    forgetAll();
    return true;
}

void MeetingLibrary::relistAfterFailedRemoval(const QStringList& before, bool tell) {
    // What the folder holds now is what counts, not a list read before the deletion: the
    // list that is still being read is not taken.
    if (!loaded_)
        clearedWhileLoading_ = true;
    // The folder is read on the writer, after the writes handed over before (a slow or
    // failing disk holds that thread, not this one), and the list follows when it comes.
    auto read = std::make_shared<QList<SavedMeeting>>();
    writer_.post(
        kEveryMeeting, MeetingWriter::Kind::beside,
        [store = store_, read] { *read = store.loadAll(SavedMeeting::Words::linesLeftOnDisk); },
        [this, before, read, tell](const std::optional<MeetingWriter::Failure>& failure) {
            // Not read: the list stays as it is rather than show an empty folder.
            if (failure) {
                Log::info(QStringLiteral("meetings not listed again: ") + failure->description);
                if (tell)
                    emit removeAllFailed();
                return;
            }
            QHash<QString, SavedMeeting> now;
            for (const SavedMeeting& m : std::as_const(meetings_))
                now.insert(m.id, m);
            // A meeting listed since the deletion, or one whose newest record is here and
            // not in its file (unsaved, or waiting on the writer), stays as listed; the
            // others are listed as the folder holds them.
            auto ownsNewer = [&](const QString& id) {
                return now.contains(id) && (!before.contains(id) || isUnsaved(id) || writer_.pending(id) > 0);
            };
            QList<SavedMeeting> all;
            for (SavedMeeting& m : *read)
                if (!ownsNewer(m.id))
                    all.append(std::move(m));
            for (const SavedMeeting& m : std::as_const(meetings_))
                if (ownsNewer(m.id))
                    all.insert(insertionPoint(all, m.start), m);
            emit meetingsAboutToChange();
            meetings_ = std::move(all);
            if (!loaded_)
                clearedWhileLoading_ = true;
            emit meetingsChanged();
            if (vault_)
                for (const QString& id : before)
                    if (!find(id))
                        vault_->forgetMeeting(id);
            if (tell)
                emit removeAllFailed();
        });
}

void MeetingLibrary::clearList() {
    emit meetingsAboutToChange();
    meetings_.clear();
    eachState([](StoredMeeting& known) { known.forgetSpoken(); });
    if (!loaded_)
        clearedWhileLoading_ = true;
    emit meetingsChanged();
}

void MeetingLibrary::forgetAll() {
    const bool unsaved = hasUnsavedRecords();
    eachState([](StoredMeeting& known) { known.forgetFiles(); });
    ++keepDropsAll_;
    keeper_.post(
        kEveryMeeting, MeetingWriter::Kind::whole,
        [keeps = keeps_] {
            keeps->lasting.dropAll();
            keeps->forNow.dropAll();
            keeps->keptForNow.clear();
            keeps->linesForNow.clear();
        },
        {});
    if (unsaved)
        emit unsavedChanged();
    if (vault_)
        vault_->forgetMeetings();
}

bool MeetingLibrary::deleteAudio(const QString& id) {
    bool gone = true;
    try {
        store_.deleteAudio(id);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting audio delete failed: ") + describe(e));
        gone = false;
    }
    audioChanged(id);
    return gone;
}

void MeetingLibrary::deleteRecording(const QString& id) {
    update(id, [](SavedMeeting& m) {
        m.recording = SavedMeeting::Recording::deleted;
        m.unheard.reset();
        m.unheardReason.reset();
        for (TranscriptLine& l : m.transcript) {
            l.words.reset();
            l.wordsOnDisk = false;
        }
    });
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

Retention MeetingLibrary::retention() { return retention(UserDefaults::standard()); }

Retention MeetingLibrary::retention(const UserDefaults& defaults) {
    return retentionFromRaw(Preferences::text(defaults, Preferences::meetingRetention)).value_or(Retention::forever);
}

void MeetingLibrary::prune(Retention keeping, const QDateTime& now) {
    if (!loaded_) {
        whenLoaded(this, [this, keeping, now] { prune(keeping, now); });
        return;
    }
    const QStringList ids = MeetingStore::expired(meetings_, keeping, now);
    for (const QString& id : ids)
        remove(id);
    if (!ids.isEmpty())
        Log::info(QStringLiteral("meetings past retention removed: ") + QString::number(ids.size()));
}

void MeetingLibrary::whenRecovered(QObject* context, std::function<void()> then) {
    if (!loaded_) {
        QPointer<QObject> guard(context ? context : this);
        whenLoaded(context, [this, guard, then = std::move(then)]() mutable {
            if (guard)
                whenRecovered(guard, std::move(then));
        });
        return;
    }
    if (!recovering_) {
        then();
        return;
    }
    connect(this, &MeetingLibrary::recovered, context ? context : this, std::move(then), Qt::SingleShotConnection);
}

void MeetingLibrary::recoverUnfinished(double quietForSeconds, const QDateTime& now) {
    if (!loaded_) {
        whenLoaded(this, [this, quietForSeconds, now] { recoverUnfinished(quietForSeconds, now); });
        return;
    }
    if (recovering_) {
        whenRecovered(this, [this, quietForSeconds, now] { recoverUnfinished(quietForSeconds, now); });
        return;
    }
    // A record that could not be written in the last run and was kept elsewhere goes back
    // first: it holds everything its meeting's journal and older record do.
    bringBackKept();
    // What a meeting that never ended wrote last is in its journal: the record takes it
    // first. The meetings running here write theirs still.
    QStringList journals;
    for (const QString& name : store_.journalNames())
        if (!(stateOf(name.chopped(8)) && stateOf(name.chopped(8))->journaled()) && writer_.pending(name.chopped(8)) == 0)
            journals.append(name);
    if (journals.isEmpty()) {
        closeUnfinished(quietForSeconds, now);
        tellRecovered();
        return;
    }
    recovering_ = true;
    eachState([](StoredMeeting& known) { known.repaired(); });
    for (const QString& name : journals) {
        state(name.chopped(8)).repairBegins();
    }
    foldsLeft_ = 0;
    recoveryQuiet_ = quietForSeconds;
    recoveryNow_ = now;
    Log::info(QStringLiteral("meeting journals folding: %1").arg(journals.size()));
    emit recoveryBegan();
    folder_ = std::jthread([this, store = store_, journals](std::stop_token stop) {
        auto folds = std::make_shared<QList<MeetingStore::Fold>>();
        for (const QString& name : journals) {
            if (stop.stop_requested())
                return;
            if (std::optional<MeetingStore::Fold> fold = store.readJournal(name, stop))
                folds->append(std::move(*fold));
        }
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, folds] {
                if (folder_.joinable())
                    folder_.join();
                finishFolding(*folds);
            },
            Qt::QueuedConnection);
    });
}

void MeetingLibrary::finishFolding(const QList<MeetingStore::Fold>& folds) {
    QSet<QString> read;
    for (const MeetingStore::Fold& fold : folds)
        read.insert(fold.id);
    // A journal that gave nothing to write was settled (or left) by its read.
    eachState([&read](StoredMeeting& known) {
        if (!read.contains(known.id()))
            known.settled();
    });
    for (const MeetingStore::Fold& fold : folds) {
        const QString& id = fold.id;
        // Removed meanwhile, files and all: nothing to write back.
        if (indexOf(id) < 0) {
            state(id).settled();
            continue;
        }
        // Changed meanwhile: the fold read a record that is no longer the newest.
        if (state(id).changedWhileFolding())
            refold(id);
        else
            settleFold(fold);
    }
    if (foldsLeft_ == 0)
        endRecovery();
}

void MeetingLibrary::refold(const QString& id) {
    StoredMeeting& known = state(id);
    known.refolding();
    ++foldsLeft_;
    // The journal is folded again on the writer, after the changes handed over before it:
    // over the newest record this library holds when the disk may not have it (a write
    // waiting there, or one the disk refused), else over the file the changes left.
    std::optional<SavedMeeting> over;
    if (known.unsaved() && !known.unsaved()->partlyOnDisk())
        over = known.unsaved();
    else if (known.writing() && !known.writing()->partlyOnDisk())
        over = known.writing();
    auto fold = std::make_shared<std::optional<MeetingStore::Fold>>();
    writer_.post(
        id, MeetingWriter::Kind::beside,
        [store = store_, id, over, fold] {
            *fold = store.readJournal(id + QStringLiteral(".journal"), {}, over ? &*over : nullptr);
        },
        [this, id, fold](const std::optional<MeetingWriter::Failure>&) {
            if (indexOf(id) < 0 || !*fold)
                state(id).settled();
            else if (state(id).changedWhileFolding())
                refold(id);
            else
                settleFold(**fold);
            foldDone();
        });
}

void MeetingLibrary::settleFold(const MeetingStore::Fold& fold) {
    const QString id = fold.id;
    StoredMeeting& known = state(id);
    known.settled();
    if (fold.changed) {
        // Listed at once as the record now is; later changes build on it, and take their
        // turn on the writer after its write.
        if (const qsizetype at = indexOf(id); at >= 0) {
            emit meetingsAboutToChange();
            meetings_[at] = fold.record.withLinesOnDisk();
            emit meetingsChanged();
        }
        // What waits to be written again holds the journal's entries now.
        if (known.isUnsaved())
            known.keepUnsaved(fold.record);
        known.handOver(fold.record, true);
    }
    ++foldsLeft_;
    writer_.post(
        id, MeetingWriter::Kind::whole, [store = store_, fold] { store.writeFold(fold); },
        [this, fold](const std::optional<MeetingWriter::Failure>& failure) {
            const QString& id = fold.id;
            if (fold.changed)
                state(id).toldWhole(writer_.pending(id));
            else
                state(id).told(writer_.pending(id));
            if (indexOf(id) >= 0 && fold.changed) {
                if (!failure) {
                    recordWritten(fold.record);
                } else {
                    Log::info(QStringLiteral("meeting journal not folded: %1.journal (%2)").arg(id, failure->description));
                    // The journal stays, and the folded record waits here as any record the
                    // disk refused: tried again, kept, and once written (closed) it takes
                    // the journal with it, as it holds every entry. Its file alone, closed
                    // later without them, would have the next launch drop the journal.
                    state(id).ownJournal();
                    recordNotWritten(fold.record, fold.record, failure->code, failure->description, true, false);
                }
            }
            foldDone();
        });
}

void MeetingLibrary::foldDone() {
    if (--foldsLeft_ == 0 && recovering_)
        endRecovery();
}

void MeetingLibrary::endRecovery() {
    recovering_ = false;
    eachState([](StoredMeeting& known) { known.repaired(); });
    closeUnfinished(recoveryQuiet_, recoveryNow_);
    tellRecovered();
}

void MeetingLibrary::tellRecovered() {
    // The recovery's changes made in turn on the writer (a meeting closed, its lost talk
    // said) show once made there: what waits for the recovery waits for them too, and the
    // last of them told tells it (toldInTurn).
    if (anyState(&StoredMeeting::hasChangesInTurn)) {
        recovering_ = true;
        return;
    }
    recovering_ = false;
    emit recovered();
}

void MeetingLibrary::tellLostForNow() {
    const QDir folder(store_.directory());
    QList<Lost> lost;
    for (const QString& name : folder.entryList({QStringLiteral("*.kept-for-now")}, QDir::Files | QDir::Hidden)) {
        const QString id = name.chopped(13);
        // Its copy was found: written back, or waiting in memory and in the keeps. One this
        // run handed to the keep (its copy, or the drop of its copy and marks once written
        // back, still on the keep's thread) is this run's.
        if (!SavedMeeting::isValidId(id) || (stateOf(id) && stateOf(id)->heldForNow()) || isKeptForNow(id) ||
            keeper_.pending(id) > 0)
            continue;
        Lost gone;
        gone.id = id;
        const SavedMeeting* m = find(id);
        if (!m) {
            // No record of it was ever written: all of it was in the copy.
            gone.start = startOfId(id);
            Log::info(QStringLiteral("meeting lost at a restart: %1, started %2")
                          .arg(id, gone.start.toString(Qt::ISODate)));
            lost.append(gone);
            continue;
        }
        gone.start = m->start;
        gone.listed = true;
        if (!QFileInfo::exists(store_.linesForNowMarkPath(id))) {
            // Its file and journal held every line the copy did: nothing of its talk was
            // lost, and no card says so. The mark has served.
            Log::info(QStringLiteral("meeting copy lost at a restart, every line on disk: ") + id);
            if (!QFile::remove(store_.keptForNowMarkPath(id)))
                Log::info(QStringLiteral("meeting lost-at-restart mark not removed: ") +
                          Paths::display(store_.keptForNowMarkPath(id)));
            continue;
        }
        lost.append(gone);
        Log::info(QStringLiteral("meeting part lost at a restart: ") + id);
        // Said once, also when a later launch finds the mark again before it was read. From
        // when on is its last line's time: the change finds it in the whole record it is
        // made to, read back on the writer when its lines stay in its file.
        if (!saysTalkLostForNow(m->unheardReason))
            update(id, [start = m->start](SavedMeeting& x) {
                const QDateTime last = x.transcript.isEmpty() ? start : x.transcript.last().at;
                const QString text = QStringLiteral("디스크 공간이 부족해 ") + talkLostAfter(last);
                if (x.unheardReason && x.unheardReason->contains(text))
                    return;
                const bool other = x.unheardReason && !x.unheardReason->isEmpty();
                x.unheardReason = other ? text + QStringLiteral(" · ") + *x.unheardReason : text;
            });
    }
    // Meetings whose newest state no keep took when the last run ended: named, unless what
    // is listed of them (their record, or a copy brought back) holds that state after all.
    const UnkeptMarks unkept(keepFolder_, forNowFolder_, forNowOwn_);
    for (const KeepFolder::NotKept& mark : unkept.read()) {
        const SavedMeeting* m = find(mark.id);
        // Deleted in this run: its marks go with its copies, on the keep's thread.
        if (!m && keeper_.pending(mark.id) > 0)
            continue;
        if (UnkeptMarks::served(mark, m)) {
            Log::info(QStringLiteral("meeting's unkept changes on disk after all: %1 (revision %2)").arg(mark.id).arg(mark.revision));
            keeper_.post(kKeeps, MeetingWriter::Kind::whole, [unkept, id = mark.id] { unkept.forget(id); }, {});
            continue;
        }
        Log::info(QStringLiteral("meeting's last changes not kept: %1 (revision %2, %3)")
                      .arg(mark.id)
                      .arg(mark.revision)
                      .arg(m ? QStringLiteral("revision %1 listed").arg(m->revision.value) : QStringLiteral("nothing listed")));
        auto named = std::find_if(lost.begin(), lost.end(), [&](const Lost& l) { return l.id == mark.id; });
        if (named == lost.end()) {
            lost.append({mark.id, m ? m->start : startOfId(mark.id), m != nullptr});
            named = std::prev(lost.end());
        }
        named->changesNotKept = true;
    }
    if (lost != lost_) {
        lost_ = lost;
        emit lostChanged();
    }
}

void MeetingLibrary::closeUnfinished(double quietForSeconds, const QDateTime& now) {
    // What a restart took from the keep for now is told before the meetings are closed.
    tellLostForNow();
    try {
        store_.deleteOrphanAudio(quietForSeconds, now);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("orphan audio delete failed: ") + describe(e));
    }
    // Meetings that ended in good order while their record could not be written, and
    // recordings with a part a full disk cut off, set aside with its sidecar.
    const QDir folder(store_.directory());
    QSet<QString> marked;
    for (const QString& name : folder.entryList({QStringLiteral("*.unsaved")}, QDir::Files | QDir::Hidden))
        marked.insert(name.chopped(8));
    QSet<QString> waitingAudio;
    for (const QString& name : folder.entryList({QStringLiteral("*.caf.unreadable.packets")}, QDir::Files | QDir::Hidden))
        waitingAudio.insert(name.left(name.indexOf(QLatin1Char('.'))));
    const QList<SavedMeeting> snapshot = meetings_;
    for (const SavedMeeting& m : snapshot) {
        if (waitingAudio.contains(m.id) && m.recording == SavedMeeting::Recording::kept &&
            !MeetingRecorder::finishSetAside(store_.recordingPath(m.id)).isEmpty()) {
            const double seconds = RecordingState::seconds(store_.playableFiles(m.id));
            update(m.id, [seconds](SavedMeeting& x) { x.recordingSeconds = seconds; });
            audioChanged(m.id);
        }
        const bool markedEnded = marked.contains(m.id);
        if (markedEnded)
            state(m.id).markPlaced();
        if (m.end && m.notes != SavedMeeting::Notes::waiting) {
            // Written whole after all: the mark has served. (A kept copy written back in its
            // turn on the writer takes its mark away once it is on the disk.)
            if (markedEnded && !isUnsaved(m.id) && writer_.pending(m.id) == 0 &&
                QFile::remove(store_.unsavedMarkPath(m.id)))
                state(m.id).unmark();
            continue;
        }
        // An ended meeting still waiting for its notes was closed in good order (the
        // application quit before they came), and so was one marked as ended whose closed
        // record never reached the disk: its recording is settled below, and the notes are
        // written once the engine is ready, not failed as after a crash.
        const bool ended = m.end.has_value() || markedEnded;
        const bool quiet = !MeetingStore::recentlyChanged(store_.jsonPath(m.id), quietForSeconds, now);
        if (m.recording == SavedMeeting::Recording::kept) {
            // Parts cut off by the crash are finished from their sidecars first; what still
            // cannot be read is set aside, never deleted.
            MeetingRecorder::settleParts(store_.recordingPath(m.id));
            const QStringList playable = store_.playableFiles(m.id);
            if (!playable.isEmpty()) {
                const double seconds = RecordingState::seconds(playable);
                update(m.id, [seconds](SavedMeeting& x) { x.recordingSeconds = seconds; });
            } else if (!MeetingRecorder::setAsideFiles(store_.recordingPath(m.id)).isEmpty()) {
                // Audio we could not read is still audio of this meeting: keep both.
                Log::info(QStringLiteral("meeting kept for its unreadable audio: ") + m.id);
                if (m.recordingSeconds.value_or(0) > 0)
                    update(m.id, [](SavedMeeting& x) { x.recordingSeconds = 0; });
            } else if (!m.hasLines() && m.questions.isEmpty()) {
                // Nothing was said or asked in it: a start the crash cut short (the
                // stretches of a recording that never reached the disk go with it).
                if (quiet) {
                    remove(m.id);
                    continue;
                }
            } else if (quiet) {
                deleteAudio(m.id);
                deleteRecording(m.id);
            }
        }
        if (markedEnded && !m.end) {
            Log::info(QStringLiteral("meeting closed that ended unsaved: ") + m.id);
            update(m.id, [](SavedMeeting& x) {
                if (!x.end)
                    x.end = x.transcript.isEmpty() ? x.start : x.transcript.last().at;
            });
        }
        if (ended)
            continue;
        update(m.id, [](SavedMeeting& x) {
            if (!x.end)
                x.end = x.transcript.isEmpty() ? x.start : x.transcript.last().at;
            x.notes = SavedMeeting::Notes::failed;
            x.notesProblem = QStringLiteral("앱이 꺼졌어요");
            // Its file and journal end with the last line kept, whatever cut the rest off (a
            // crash, or a disk that refused it until a restart took the copy no mark
            // could name): the page says from when on its talk was not kept.
            if (!x.transcript.isEmpty()) {
                const QString text = talkLostAfter(x.transcript.last().at);
                if (!x.unheardReason || x.unheardReason->isEmpty())
                    x.unheardReason = text;
                else if (!x.unheardReason->contains(text))
                    x.unheardReason = text + QStringLiteral(" · ") + *x.unheardReason;
            }
        });
        // The speakers named while it ran are remembered as its end would have.
        rememberNamed(m.id);
    }
}

void MeetingLibrary::rememberNamed(const QString& id) {
    const SavedMeeting* found = find(id);
    if (!vault_ || !found)
        return;
    const QList<Person> people = vault_->people();
    const VoiceVault::Named named = vault_->rememberNamed(*found);
    if (!named.unlinked.isEmpty())
        update(id, [people](SavedMeeting& m) { m.unlink(people); });
    for (const VoiceVault::Link& link : named.linked)
        update(id, [link](SavedMeeting& m) { m.rename(link.key, link.name, link.person); });
}

QCoro::Task<void> MeetingLibrary::housekeeping(Clock* clock, UserDefaults* defaults, std::stop_token token) {
    co_await untilLoaded();
    recoverUnfinished(180, clock->now());
    if (recovering_)
        co_await qCoro(this, &MeetingLibrary::recovered);
    prune(retention(*defaults), clock->now());
    for (;;) {
        co_await clock->sleep(86400LL * 1000, token);
        prune(retention(*defaults), clock->now());
    }
}

}  // namespace velmo
