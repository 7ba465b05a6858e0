#include "archive/store/MeetingLibrary.h"

#include <QFileInfo>

#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

QString describe(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&e))
        return p->description;
    if (const auto* j = dynamic_cast<const json::JsonError*>(&e))
        return j->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QObject* parent)
    : MeetingLibrary(store, vault, store.loadAll(), parent) {}

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QList<SavedMeeting> meetings, QObject* parent)
    : QObject(parent), store_(std::move(store)), vault_(vault), meetings_(std::move(meetings)) {}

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

void MeetingLibrary::write(const SavedMeeting& meeting) {
    try {
        store_.write(meeting);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting write failed: ") + describe(e));
        const auto* p = dynamic_cast<const PlatformError*>(&e);
        emit writeFailed(meeting.id, p ? p->code : 0);
        return;
    }
    emit written(meeting.id);
}

void MeetingLibrary::put(const SavedMeeting& meeting) {
    emit meetingsAboutToChange();
    qsizetype at = -1;
    for (qsizetype i = 0; i < meetings_.size(); ++i) {
        if (meetings_.at(i).id == meeting.id) {
            at = i;
            break;
        }
    }
    if (at >= 0) {
        meetings_[at] = meeting;
    } else {
        qsizetype before = meetings_.size();
        for (qsizetype i = 0; i < meetings_.size(); ++i) {
            if (meetings_.at(i).start < meeting.start) {
                before = i;
                break;
            }
        }
        meetings_.insert(before, meeting);
    }
    emit meetingsChanged();
    write(meeting);
}

void MeetingLibrary::update(const QString& id, const std::function<void(SavedMeeting&)>& change) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < meetings_.size(); ++i) {
        if (meetings_.at(i).id == id) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    emit meetingsAboutToChange();
    change(meetings_[at]);
    emit meetingsChanged();
    write(meetings_.at(at));
}

void MeetingLibrary::remove(const QString& id) {
    if (find(id)) {
        emit meetingsAboutToChange();
        meetings_.removeIf([&](const SavedMeeting& m) { return m.id == id; });
        emit meetingsChanged();
    }
    if (vault_)
        vault_->forgetMeeting(id);
    try {
        store_.deleteMeeting(id);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting delete failed: ") + describe(e));
    }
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
    try {
        store_.deleteAll();
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meetings delete failed: ") + describe(e));
        QStringList before;
        for (const SavedMeeting& m : std::as_const(meetings_))
            before.append(m.id);
        emit meetingsAboutToChange();
        meetings_ = store_.loadAll();
        emit meetingsChanged();
        if (vault_)
            for (const QString& id : std::as_const(before))
                if (!find(id))
                    vault_->forgetMeeting(id);
        return false;
    }
    emit meetingsAboutToChange();
    meetings_.clear();
    emit meetingsChanged();
    if (vault_)
        vault_->forgetMeetings();
    return true;
}

void MeetingLibrary::deleteAudio(const QString& id) {
    try {
        store_.deleteAudio(id);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting audio delete failed: ") + describe(e));
    }
    audioChanged(id);
}

void MeetingLibrary::deleteRecording(const QString& id) {
    update(id, [](SavedMeeting& m) {
        m.recording = SavedMeeting::Recording::deleted;
        m.unheard.reset();
        for (TranscriptLine& l : m.transcript)
            l.words.reset();
    });
}

void MeetingLibrary::audioChanged(const QString& id) {
    audioRevisions_[id] = audioRevisions_.value(id, 0) + 1;
    emit audioRevisionsChanged();
}

RecordingState MeetingLibrary::recordingState(const SavedMeeting& meeting) const {
    if (!meeting.recording)
        return RecordingState::none();
    if (*meeting.recording == SavedMeeting::Recording::deleted)
        return RecordingState::deleted();
    const QStringList files = store_.playableFiles(meeting.id);
    return files.isEmpty() ? RecordingState::deleted() : RecordingState::available(files);
}

Retention MeetingLibrary::retention() { return retention(UserDefaults::standard()); }

Retention MeetingLibrary::retention(const UserDefaults& defaults) {
    const auto raw = defaults.stringValue(QStringLiteral("meetingRetention"));
    return raw ? retentionFromRaw(*raw).value_or(Retention::forever) : Retention::forever;
}

void MeetingLibrary::prune(Retention keeping, const QDateTime& now) {
    const QStringList ids = MeetingStore::expired(meetings_, keeping, now);
    for (const QString& id : ids)
        remove(id);
    if (!ids.isEmpty())
        Log::info(QStringLiteral("meetings past retention removed: ") + QString::number(ids.size()));
}

void MeetingLibrary::recoverUnfinished(double quietForSeconds, const QDateTime& now) {
    try {
        store_.deleteOrphanAudio(quietForSeconds, now);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("orphan audio delete failed: ") + describe(e));
    }
    const QList<SavedMeeting> snapshot = meetings_;
    for (const SavedMeeting& m : snapshot) {
        if (m.end && m.notes != SavedMeeting::Notes::waiting)
            continue;
        // An ended meeting still waiting for its notes was closed in good order (the
        // application quit before they came): its recording is settled below, and the
        // notes are written once the engine is ready, not failed as after a crash.
        const bool ended = m.end.has_value();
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
            } else if (m.transcript.isEmpty()) {
                if (quiet) {
                    remove(m.id);
                    continue;
                }
            } else if (quiet) {
                deleteAudio(m.id);
                deleteRecording(m.id);
            }
        }
        if (ended)
            continue;
        update(m.id, [](SavedMeeting& x) {
            if (!x.end)
                x.end = x.transcript.isEmpty() ? x.start : x.transcript.last().at;
            x.notes = SavedMeeting::Notes::failed;
            x.notesProblem = QStringLiteral("앱이 꺼졌어요");
        });
    }
}

QCoro::Task<void> MeetingLibrary::housekeeping(Clock* clock, UserDefaults* defaults, std::stop_token token) {
    recoverUnfinished(180, clock->now());
    prune(retention(*defaults), clock->now());
    for (;;) {
        co_await clock->sleep(86400LL * 1000, token);
        prune(retention(*defaults), clock->now());
    }
}

}  // namespace velmo
