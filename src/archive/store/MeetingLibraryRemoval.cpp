// Deleting a meeting, every meeting, or a meeting's recording: at once, or on the writer
// after the writes still waiting; what this library and the keeps knew of it goes with
// its files.
#include "archive/store/MeetingLibrary.h"

#include <QFileInfo>

#include "archive/store/MeetingKeeps.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

namespace velmo {

QString MeetingLibrary::describe(const std::exception& e) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&e))
        return p->description;
    if (const auto* j = dynamic_cast<const json::JsonError*>(&e))
        return j->message();
    return QString::fromLocal8Bit(e.what());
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
            kEveryMeeting, MeetingWriter::Kind::whole, [store = store_, before] { store.deleteAll(before); },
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
        store_.deleteAll(before);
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

}  // namespace velmo
