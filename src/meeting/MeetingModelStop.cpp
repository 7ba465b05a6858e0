// Ending a meeting: the last utterance, the record closed and kept or discarded, the
// recording joined or dropped, and the notes asked for afterwards.
#include <QCoreApplication>
#include <QEventLoop>
#include <thread>
#include <utility>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/presentation/MeetingStats.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/capture/SoundSource.h"
#include "audio/cutting/Utterancer.h"
#include "engine/link/EngineError.h"
#include "meeting/KeyHold.h"
#include "meeting/MeetingModel.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {


template <typename F>
void MeetingModel::spawnNotes(F work) {
    setNotesPending(notesPending_ + 1);
    QPointer<MeetingModel> self(this);
    spawnOnMain([self, work = std::move(work)]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            auto running = work();
            co_await std::move(running);
        } catch (...) {
        }
        if (self)
            self->setNotesPending(self->notesPending_ - 1);
    });
}

void MeetingModel::stop() {
    const std::optional<AnalyticsEvent> event = endedEvent(endReason_);
    endReason_ = AEndReason::user;
    renewal_.cancel();
    renewing_ = false;
    closer_.cancel();
    setClosingAt(std::nullopt);
    if (source_) {
        source_->stop();
        source_.reset();
    }
    if (auto u = utterancer_->cut(); u && state_.isListening())
        heard(u->wav, u->gap, u->speaker, u->startMs);
    // No sample reaches a recorder after the meeting ended, also one a start still holds.
    utterancer_->onSamples = [](std::span<const float>) {};

    std::optional<std::pair<QString, EngineClient>> pair;
    if (session_) {
        if (auto client = engine_->client())
            pair = std::make_pair(*session_, *client);
    }
    session_.reset();
    if (event)
        send(*event);

    const std::optional<SavedMeeting> kept =
        closeRecord(pair ? std::nullopt : std::optional<QString>(say(QStringLiteral("engine"))));
    if (kept) {
        keepVoices(kept->id, pair);
        if (!kept->questions.isEmpty() && onEnded)
            onEnded(*kept);
        if (kept->notes == SavedMeeting::Notes::waiting && pair) {
            const QString id = kept->id;
            const bool asked = !kept->questions.isEmpty();
            const auto engine = *pair;
            // After an engine restart the last session heard only part of the meeting: the
            // notes are then written from the whole transcript.
            const bool whole = epoch_ > 0;
            QPointer<MeetingModel> self(this);
            spawnNotes([self, id, asked, engine, whole]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                auto fetching = self->fetchNotes(id, asked, engine.first, engine.second, whole);
                co_await std::move(fetching);
            });
        }
    }

    setStartedAt(std::nullopt);
    setLevel(0);
    setState(State::idle());
    // A meeting that ended unsaved keeps saying so until the library has written it.
    if (unsaved_.isEmpty())
        notSaved_.reset();
    audioLost_.reset();
    setTrouble(std::nullopt);
    setMicNote(std::nullopt);
    setCallNote(std::nullopt);
    failures_ = 0;
    setPeeking(std::nullopt);
    setShown(Shown::nothing());
    setPresenting(false);
    Log::info(QStringLiteral("meeting stopped"));
}

std::optional<SavedMeeting> MeetingModel::closeRecord(const std::optional<QString>& problem) {
    checkpoints_.cancel();
    forgetWrites();
    if (recorder_ && record_ && record_->id == recorder_->id) {
        SavedMeeting copy = *record_;
        copy.recordingSeconds = recorder_->file->written();
        setRecord(copy);
    }
    std::optional<SavedMeeting> closed = live();
    if (!closed) {
        if (recorder_)
            library_->remove(recorder_->id);
        finishRecording(false);
        setRecord(std::nullopt);
        return std::nullopt;
    }
    closed->end = clock_->now();
    bool finished = false;
    // Speech still being heard (or held for the keyring's answer) is the meeting's too: its
    // lines reach the meeting when they come, and what is not transcribed is kept as
    // untranscribed stretches. Whether the meeting holds anything is decided once every
    // outcome is in.
    const int out = outFor(closed->id);
    if (closed->keep() || out > 0) {
        if (!closed->keep() && !practicing_)
            Log::info(QStringLiteral("meeting kept while %1 utterances are being heard").arg(out));
        finishRecording(!practicing_);
        finished = true;
        if (!practicing_) {
            if (notesOn()) {
                if (problem) {
                    closed->notes = SavedMeeting::Notes::failed;
                    closed->notesProblem = problem;
                }
            } else {
                closed->notes = SavedMeeting::Notes::off;
            }
            keepUserEdits(*closed);
            // Listed at once, on the disk in its turn after the meeting's other writes; a
            // write that fails leaves it marked as ended and kept, as one made at once.
            ending_.insert(closed->id);
            QPointer<MeetingModel> self(this);
            library_->putFoldedLater(*closed, [self, id = closed->id](bool) {
                if (self)
                    self->ending_.remove(id);
            });
            setRecord(std::nullopt);
            return closed;
        }
    }
    if (!finished)
        finishRecording(false);
    library_->remove(closed->id);
    setRecord(std::nullopt);
    return std::nullopt;
}

void MeetingModel::finishRecording(bool keep) {
    if (!recorder_)
        return;
    const RecorderSlot slot = *recorder_;
    recorder_.reset();
    utterancer_->onSamples = [](std::span<const float>) {};
    finishRecorder(slot, keep);
}

void MeetingModel::finishRecorder(const RecorderSlot& slot, bool keep) {
    QPointer<MeetingModel> self(this);
    // Joining the parts takes a while; the library hears of it on the main thread.
    std::thread([slot, keep, self]() {
        const double seconds = slot.file->finish();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [slot, keep, self, seconds]() {
                if (!self)
                    return;
                MeetingLibrary* library = self->library_;
                const SavedMeeting* m = library->find(slot.id);
                if (keep && m && m->recording == SavedMeeting::Recording::kept) {
                    library->update(slot.id, [seconds](SavedMeeting& x) { x.recordingSeconds = seconds; });
                    library->audioChanged(slot.id);
                    Log::info(QStringLiteral("meeting recording closed: %1 s").arg(static_cast<qint64>(seconds)));
                } else {
                    library->deleteAudio(slot.id);
                    Log::info(QStringLiteral("meeting recording not kept: deleted"));
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void MeetingModel::checkpoint() {
    // Records left unsaved by a full disk are tried again on every tick, each in its turn
    // on the meetings folder's writer.
    library_->saveUnsaved();
    if (recorder_ && record_ && record_->id == recorder_->id) {
        SavedMeeting copy = *record_;
        copy.recordingSeconds = recorder_->file->written();
        setRecord(copy);
    }
    writeThrough(true);
    // The list catches up with what went to the journal only now: a line at a time would
    // rebuild every view of the list with each line. What is still on its way to the disk
    // joins the list once it is there.
    if (record_ && library_->writesPending(record_->id) > 0) {
        relistWanted_ = true;
    } else if (relist_ && onDisk_) {
        relist_ = false;
        library_->relist(*onDisk_);
    }
}

void MeetingModel::writeThrough(bool retry) {
    std::optional<SavedMeeting> l = live();
    if (!l)
        return;
    keepUserEdits(*l);
    const QString id = l->id;
    const bool listed = library_->find(id) != nullptr;
    // A full disk took the whole record: a line at a time would only try it again and again.
    // The change waits in the library and reaches the keep as it happens. (While a whole
    // write of it is still on its way, the change follows that write.)
    if (listed && library_->isUnsaved(id) && !retry && !wholePending_) {
        library_->keepRunning(*l);
        return;
    }
    if (listed && queued_ && queued_->id == id) {
        if (const std::optional<QByteArray> entries = MeetingJournal::entries(*queued_, *l)) {
            if (entries->isEmpty())
                return;
            QPointer<MeetingModel> self(this);
            const quint64 road = writeRoad_;
            const SavedMeeting holding = *l;
            if (library_->journalLater(id, *entries, holding, [self, road, holding](bool kept) {
                    if (self)
                        self->entriesWritten(road, holding, kept);
                })) {
                queued_ = std::move(l);
                return;
            }
        }
    }
    writeWhole(*l);
}

void MeetingModel::writeWhole(const SavedMeeting& meeting) {
    const quint64 road = ++writeRoad_;
    relist_ = false;
    wholePending_ = true;
    queued_ = meeting;
    QPointer<MeetingModel> self(this);
    library_->putFoldedLater(meeting, [self, road, meeting](bool written) {
        if (self)
            self->wholeWritten(road, meeting, written);
    });
    // The journal begins with the record, its disk space taken ahead: a disk that fills
    // during the meeting still takes the lines heard after.
    library_->journalLater(meeting.id, QByteArray(), meeting, [self, road, meeting](bool kept) {
        if (self)
            self->entriesWritten(road, meeting, kept);
    });
}

void MeetingModel::wholeWritten(quint64 road, const SavedMeeting& meeting, bool written) {
    if (road != writeRoad_)
        return;
    wholePending_ = false;
    if (written) {
        onDisk_ = meeting;
        return;
    }
    // The record could not be written (the library keeps it as unsaved and tells why): the
    // entries handed over after it are refused, and the meeting as it now stands goes to
    // the keep, as every change after it does until a retry writes it.
    forgetWrites();
    std::optional<SavedMeeting> l = live();
    if (!l || l->id != meeting.id)
        return;
    keepUserEdits(*l);
    library_->keepRunning(*l);
}

void MeetingModel::entriesWritten(quint64 road, const SavedMeeting& holding, bool kept) {
    if (road != writeRoad_)
        return;
    if (kept) {
        onDisk_ = holding;
        relist_ = true;
        if (relistWanted_ && library_->writesPending(holding.id) == 0) {
            relistWanted_ = false;
            relist_ = false;
            library_->relist(holding);
        }
        return;
    }
    // Not kept by the journal: the record is written whole instead, and a fresh journal
    // follows it. The appends handed over after this one are refused with it.
    forgetWrites();
    std::optional<SavedMeeting> l = live();
    if (!l || l->id != holding.id)
        return;
    keepUserEdits(*l);
    if (library_->isUnsaved(l->id)) {
        library_->keepRunning(*l);
        return;
    }
    writeWhole(*l);
}

void MeetingModel::forgetWrites() {
    ++writeRoad_;
    wholePending_ = false;
    relistWanted_ = false;
    queued_.reset();
    onDisk_.reset();
    relist_ = false;
}

void MeetingModel::settle(const Block& block) {
    auto it = meetingOf_.constFind(block.id);
    if (it == meetingOf_.cend())
        return;
    const QString meetingId = it.value();
    if (record_ && record_->id == meetingId)
        return;
    const std::optional<SavedQuestion> q = block.saved();
    if (!q)
        return;
    library_->update(meetingId, [q](SavedMeeting& m) { m.setQuestion(*q); });
}

std::optional<AnalyticsEvent> MeetingModel::endedEvent(AEndReason reason) const {
    if (!startedAt_ || !mode_)
        return std::nullopt;
    const std::optional<SavedMeeting> l = live();
    qint64 utterances = 0, questions = 0, unanswered = 0, cards = 0;
    if (l) {
        utterances = l->transcript.size();
        questions = l->questions.size();
        for (const SavedQuestion& q : l->questions) {
            if (q.unanswered)
                ++unanswered;
            cards += q.cards.size();
        }
    }
    const MeetingStats::Speakers speakers = MeetingStats::speakers(l);
    const double seconds = std::max<qint64>(0, startedAt_->msecsTo(clock_->now())) / 1000.0;
    return AnalyticsEvent::meetingEnded(*mode_ == MeetingMode::inPerson ? AMode::inPerson : AMode::remote,
                                        practicing_, seconds / 60.0, utterances, questions, questions - unanswered,
                                        unanswered, cards, speakers.all, speakers.named, reason);
}

void MeetingModel::closeRecordingForQuit() {
    // Speech still held for the keyring's answer is lost with the process: the meeting
    // keeps it as untranscribed stretches, written with its last writes.
    if (!keyHeld_.isEmpty()) {
        keyHoldSlot_.cancel();
        endKeyHold();
    }
    if (!recorder_)
        return;
    const double seconds = recorder_->file->close();
    if (record_ && record_->id == recorder_->id) {
        SavedMeeting copy = *record_;
        copy.recordingSeconds = seconds;
        setRecord(copy);
    }
}

// ---- Notes -------------------------------------------------------------------------------

QCoro::Task<void> MeetingModel::fetchNotes(QString id, bool asked, QString session, EngineClient client, bool whole) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    // Replies still on their way belong in the transcript the notes are written from: every
    // utterance of the meeting handed over to be heard is waited for until its outcome is
    // in (its line, nothing said, or an untranscribed stretch). Each hear ends within the
    // app's own wait on a transcription (EngineWaits), a slow service named by then, so
    // the wait is that one's.
    const EngineWaits& waits = client.waits();
    const QDateTime deadline = clock->now().addMSecs(waits.waitMs(waits.transcriptionMs));
    // Speech held for the keyring's answer is transcribed, or marked untranscribed, within
    // the hold's own bound, which began before this.
    const QDateTime heldDeadline = deadline.addMSecs(KeyHold::forMs);
    while (self && ((outFor(id) > 0 && clock->now() < deadline) || (holdsFor(id) && clock->now() < heldDeadline))) {
        try {
            auto sleeping = clock->sleep(100);
            co_await std::move(sleeping);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    std::function<QCoro::Task<Ledger>()> fetch = [client, session]() { return client.ledger(session); };
    // Read after the wait, so the lines that came in late are part of it.
    if (const SavedMeeting* m = library_->find(id); whole && m) {
        auto reading = withLines(*m);
        const SavedMeeting meeting = co_await std::move(reading);
        if (!self)
            co_return;
        fetch = notesOver(meeting, client);
    }
    notesAsked_.insert(id);
    auto keeping = keepNotes(id, fetch);
    co_await std::move(keeping);
    if (!self)
        co_return;
    notesAsked_.remove(id);
    if (!self || asked)
        co_return;
    const QList<SavedMeeting>& meetings = library_->meetings();
    if (!isRunning() && !meetings.isEmpty() && meetings.first().id == id && !meetings.first().ledger.isEmpty() &&
        onEnded)
        onEnded(meetings.first());
}

QCoro::Task<void> MeetingModel::keepNotes(QString id, std::function<QCoro::Task<Ledger>()> fetch) {
    QPointer<MeetingModel> self(this);
    std::optional<Ledger> ledger;
    std::exception_ptr error;
    try {
        auto fetching = fetch();
        ledger = co_await std::move(fetching);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error && quitting_) {
        // The engine stopped under the request because the application quits: the notes
        // are not failed, they are written at the next launch.
        Log::info(QStringLiteral("notes: left waiting for the next launch"));
        co_return;
    }
    std::optional<QString> problem;
    if (error) {
        problem = say(QStringLiteral("engine"));
        try {
            std::rethrow_exception(error);
        } catch (const EngineError& e) {
            if (e.isHttp() && e.status() == 404)
                problem = QStringLiteral("검색 엔진이 다시 시작됐어요");
        } catch (...) {
        }
    } else if (ledger->errorKind) {
        problem = say(*ledger->errorKind, ledger->errorHost, ledger->errorDetail) +
                  meeting::fullDetail(*ledger->errorKind, ledger->errorDetail.value_or(QString()));
        send(AnalyticsEvent::errorShown(countedErrorKind(*ledger->errorKind), APlace::notes));
    } else if (ledger->error) {
        problem = *ledger->error == QLatin1String("unreadable") ? QStringLiteral("결과를 읽을 수 없었어요")
                                                                : say(QStringLiteral("down"));
    } else if (const std::optional<EngineClient> client = engine_->client()) {
        keyMayBeTaken(*client);
    }
    // The change may be made later, on the library's writer: it holds its own copies. It
    // shows at once: an owner is found among the speakers of the lines there, and named
    // as given meanwhile.
    library_->update(id, [problem, ledger](SavedMeeting& m) {
        if (problem) {
            m.notes = SavedMeeting::Notes::failed;
            m.notesProblem = problem;
            return;
        }
        QList<LedgerEntry> entries;
        for (const LedgerItem& item : ledger->items) {
            LedgerEntry e;
            e.kind = item.kind;
            e.text = item.text;
            e.due = item.due;
            if (const auto owner = meeting::ledgerOwner(item.owner))
                e.owner = m.ownerKey(*owner);
            entries.append(e);
        }
        m.apply(ledger->title, ledger->summary.value_or(QStringList()), entries, ledger->extractive);
    }, MeetingLibrary::Reads::listed);
    if (problem)
        Log::info(QStringLiteral("notes: failed"));
    else
        Log::info(QStringLiteral("notes: %1 items, summary %2")
                      .arg(ledger->items.size())
                      .arg(ledger->summary ? ledger->summary->size() : 0));
}

void MeetingModel::rewriteNotes(const QString& id) {
    if (!notesOn())
        return;
    const SavedMeeting* found = library_->find(id);
    if (!found || !found->end)
        return;
    const SavedMeeting copy = *found;
    library_->update(id, [](SavedMeeting& m) {
        m.notes = SavedMeeting::Notes::waiting;
        m.notesProblem.reset();
    }, MeetingLibrary::Reads::listed);
    send(AnalyticsEvent::notesRewritten());
    QPointer<MeetingModel> self(this);
    const auto rewrite = [self, id, copy](EngineClient client) {
        self->spawnNotes([self, id, copy, client]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto rewriting = self->rewriteTask(id, copy, client);
            co_await std::move(rewriting);
        });
    };
    if (const std::optional<EngineClient> client = engine_->client()) {
        rewrite(*client);
        return;
    }
    // Only notes asked of an engine that answers are waited for by a quit: one that is not
    // up yet is stopped by the quit, and the notes stay waiting for the next launch.
    spawnOnMain([self, id, rewrite]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto waiting = self->waitForEngine();
        const std::optional<EngineClient> client = co_await std::move(waiting);
        if (!self)
            co_return;
        if (!client) {
            const QString problem = self->say(QStringLiteral("engine"));
            self->library_->update(id, [problem](SavedMeeting& m) {
                m.notes = SavedMeeting::Notes::failed;
                m.notesProblem = problem;
            }, MeetingLibrary::Reads::listed);
            co_return;
        }
        rewrite(*client);
    });
}

QCoro::Task<void> MeetingModel::rewriteTask(QString id, SavedMeeting copy, EngineClient client) {
    QPointer<MeetingModel> self(this);
    auto reading = withLines(std::move(copy));
    const SavedMeeting meeting = co_await std::move(reading);
    if (!self)
        co_return;
    auto keeping = keepNotes(id, notesOver(meeting, client));
    co_await std::move(keeping);
}

QCoro::Task<SavedMeeting> MeetingModel::withLines(SavedMeeting meeting) {
    if (meeting.linesOnDisk == 0)
        co_return meeting;
    auto reading = library_->wholeMeeting(meeting.id);
    const std::optional<SavedMeeting> whole = co_await std::move(reading);
    co_return whole.value_or(meeting);
}

std::function<QCoro::Task<Ledger>()> MeetingModel::notesOver(const SavedMeeting& meeting, EngineClient client) const {
    QStringList asked;
    for (const TranscriptLine& line : meeting.transcript)
        if (line.question)
            asked.append(line.key);
    return [client, meeting, asked]() {
        return client.notes(meeting.transcript, asked, [&meeting](const TranscriptLine& line) -> std::optional<QString> {
            if (line.voice)
                return line.name ? line.name : std::optional<QString>(meeting.displayName(*line.voice));
            if (line.speaker)
                return rawValue(*line.speaker);
            return std::nullopt;
        });
    };
}

void MeetingModel::writeWaitingNotes() {
    QPointer<MeetingModel> self(this);
    // The wait for the engine is not counted among the notes a quit waits for: until the
    // engine answers nothing has been asked, and a quit leaves the notes waiting as they
    // were.
    spawnOnMain([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        EngineLink* engine = self->engine_;
        Clock* clock = self->clock_;
        // Waits for the engine without failing anything: when it gives up, the notes stay
        // waiting for the next launch.
        std::optional<EngineClient> client;
        while (self && !(client = engine->client())) {
            if (engine->state().isFailed())
                co_return;
            try {
                auto sleeping = clock->sleep(200);
                co_await std::move(sleeping);
            } catch (...) {
            }
        }
        if (!self || self->quitting_)
            co_return;
        QList<SavedMeeting> waiting;
        for (const SavedMeeting& m : self->library_->meetings()) {
            const bool live = self->record_ && self->record_->id == m.id;
            if (m.end && m.notes == SavedMeeting::Notes::waiting && !live && !self->notesAsked_.contains(m.id))
                waiting.append(m);
        }
        if (waiting.isEmpty())
            co_return;
        Log::info(QStringLiteral("notes: writing %1 left waiting").arg(waiting.size()));
        self->spawnNotes([self, waiting, client = *client]() -> QCoro::Task<void> {
            for (const SavedMeeting& m : waiting) {
                if (!self)
                    co_return;
                if (!self->notesOn()) {
                    self->library_->update(m.id, [](SavedMeeting& x) { x.notes = SavedMeeting::Notes::off; },
                                           MeetingLibrary::Reads::listed);
                    continue;
                }
                self->notesAsked_.insert(m.id);
                auto reading = self->withLines(m);
                const SavedMeeting meeting = co_await std::move(reading);
                if (!self)
                    co_return;
                auto keeping = self->keepNotes(m.id, self->notesOver(meeting, client));
                co_await std::move(keeping);
                if (!self)
                    co_return;
                self->notesAsked_.remove(m.id);
            }
        });
    });
}

QString MeetingModel::quitUnheardText() { return QStringLiteral("앱이 꺼질 때까지 받아쓰지 못했어요"); }

bool MeetingModel::waitForNotes(qint64 withinMs) {
    const auto done = [this]() { return notesPending_ == 0 && out_.isEmpty(); };
    if (!done()) {
        Log::info(QStringLiteral("quit: waiting for notes"));
        QEventLoop loop;
        const Clock::TimerId timer = clock_->callAfter(withinMs, [&loop]() { loop.quit(); });
        const auto settle = [&loop, &done]() {
            if (done())
                loop.quit();
        };
        const QMetaObject::Connection settled = connect(this, &MeetingModel::notesPendingChanged, &loop, settle);
        allHeard_ = settle;
        loop.exec();
        allHeard_ = nullptr;
        disconnect(settled);
        clock_->cancel(timer);
    }
    quitting_ = true;
    // What is still being heard now would come back to a process that has ended: each
    // utterance is kept in its meeting as an untranscribed stretch, written with the
    // meeting's last writes, and its reply, should it still come, adds nothing.
    if (!out_.isEmpty()) {
        Log::info(QStringLiteral("quit: %1 utterances not heard back in time, kept untranscribed").arg(out_.size()));
        const QMap<quint64, Out> out = std::exchange(out_, {});
        for (const Out& o : out)
            addUnheard(o.span, o.recordId, quitUnheardText());
    }
    if (notesPending_ > 0)
        Log::info(QStringLiteral("notes: not back in time, left waiting for the next launch"));
    return notesPending_ == 0;
}

void MeetingModel::dismissFailure() {
    if (state_.isFailed())
        setState(State::idle());
}

}  // namespace velmo
