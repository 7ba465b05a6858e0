#include "meeting/MeetingModel.h"

#include <QCoreApplication>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "audio/capture/FileSource.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/capture/MicWatching.h"
#include "audio/capture/SoundSource.h"
#include "audio/cutting/Utterancer.h"
#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineTransportError.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "platform/OffThread.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

MeetingModel::MeetingModel(EngineProcess* engine, MeetingLibrary* library, VoiceVault* vault, QObject* parent)
    : MeetingModel(nullptr, library, vault, Clock::system(), &UserDefaults::standard(), QCoreApplication::arguments(),
                   parent) {
    ownedEngine_ = std::make_unique<ProcessEngineLink>(engine);
    engine_ = ownedEngine_.get();
    wire();
}

MeetingModel::MeetingModel(EngineLink* engine, MeetingLibrary* library, VoiceVault* vault, Clock* clock,
                           UserDefaults* defaults, QStringList arguments, QObject* parent)
    : QObject(parent),
      engine_(engine),
      library_(library),
      vault_(vault),
      clock_(clock),
      defaults_(defaults),
      utterancer_(std::make_unique<Utterancer>()),
      holdMs_(meeting::parseHoldMs(arguments)),
      blocks_(new MeetingBlocks(this)) {
    makeRecorder = [](const QString& path) {
        return std::make_unique<MeetingRecorder>(path, 60, MeetingRecorder::Opening::later);
    };
    connect(blocks_, &QAbstractItemModel::rowsInserted, this, &MeetingModel::refreshDerived);
    connect(blocks_, &QAbstractItemModel::dataChanged, this, &MeetingModel::refreshDerived);
    connect(blocks_, &QAbstractItemModel::modelReset, this, &MeetingModel::refreshDerived);
    connect(this, &MeetingModel::shownChanged, this, &MeetingModel::refreshDerived);
    connect(this, &MeetingModel::peekingChanged, this, &MeetingModel::refreshDerived);
    if (library_) {
        // A record that can no longer be written (a full disk) must not look saved: the
        // live meeting's, and a meeting it ended, until the library has written it.
        connect(library_, &MeetingLibrary::writeFailed, this, [this](const QString& id, int error) {
            if ((record_ && record_->id == id) || unsaved_.contains(id) || ending_.contains(id)) {
                unsaved_.insert(id);
                saveError_ = error;
                setNotSaved(library_->isKeptForNow(id) ? keptForNowText(error) : notSavedText(error));
            }
        });
        // Kept only where a restart loses it: the user may still make room before then.
        connect(library_, &MeetingLibrary::keptForNow, this, [this](const QString& id) {
            if ((record_ && record_->id == id) || unsaved_.contains(id) || ending_.contains(id)) {
                unsaved_.insert(id);
                saveError_ = library_->writeError(id);
                setNotSaved(keptForNowText(saveError_));
            }
        });
        connect(library_, &MeetingLibrary::unsavedChanged, this, [this]() {
            unsaved_.removeIf([this](const QString& id) {
                return !library_->isUnsaved(id) && !(vault_ && vault_->isUnsaved(id));
            });
            if (unsaved_.isEmpty())
                setNotSaved(std::nullopt);
            // The lasting keep took it again: a restart no longer loses it.
            else if (notSaved_ == keptForNowText(saveError_) &&
                     std::none_of(unsaved_.cbegin(), unsaved_.cend(), [this](const QString& id) { return library_->isKeptForNow(id); }))
                setNotSaved(notSavedText(saveError_));
        });
        // A meeting's voice prints are part of what it keeps: unwritten, they are told like
        // its record, also after it ended, until the library's retry has written them.
        if (vault_)
            connect(vault_, &VoiceVault::writeFailed, this, [this](const QString& id, int error) {
                unsaved_.insert(id);
                setNotSaved(notSavedText(error));
            });
    }
    if (engine_)
        wire();
}

// A full disk and one the system turned read-only (after errors, or a remount) are named as
// what they are; any other failure by what it cost.
QString MeetingModel::notSavedText(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("디스크 공간이 부족해 회의가 저장되지 않고 있어요");
    if (error == EROFS)
        return QStringLiteral("디스크가 읽기 전용으로 바뀌어 회의가 저장되지 않고 있어요");
    return QStringLiteral("회의가 저장되지 않고 있어요");
}

QString MeetingModel::keptForNowText(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("디스크 공간이 부족해 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요");
    if (error == EROFS)
        return QStringLiteral("디스크가 읽기 전용으로 바뀌어 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요");
    return QStringLiteral("회의를 디스크에 저장하지 못해 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요");
}

QString MeetingModel::audioLostText(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("디스크 공간이 부족해 녹음이 저장되지 않고 있어요");
    if (error == EROFS)
        return QStringLiteral("디스크가 읽기 전용으로 바뀌어 녹음이 저장되지 않고 있어요");
    return QStringLiteral("녹음이 저장되지 않고 있어요");
}

QString MeetingModel::soundLostText(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("디스크 공간이 부족해 일부가 녹음되지 않았어요");
    if (error == EROFS)
        return QStringLiteral("디스크가 읽기 전용으로 바뀌어 일부가 녹음되지 않았어요");
    return QStringLiteral("일부가 녹음되지 않았어요");
}

QString MeetingModel::silentDiskText(const QString& folder, bool recording) {
    return Paths::display(folder) + QStringLiteral(" 폴더의 디스크가 응답하지 않아 ") +
           (recording ? QStringLiteral("녹음이") : QStringLiteral("회의가")) + QStringLiteral(" 저장되지 않고 있어요");
}

void MeetingModel::setSilentDisk(std::optional<QString> text) {
    if (silentDisk_ == text)
        return;
    silentDisk_ = std::move(text);
    showTrouble();
}

void MeetingModel::setNotSaved(std::optional<QString> text) {
    if (notSaved_ == text)
        return;
    notSaved_ = std::move(text);
    showTrouble();
}

void MeetingModel::setAudioLost(std::optional<QString> text) {
    if (audioLost_ == text)
        return;
    audioLost_ = std::move(text);
    showTrouble();
}

MeetingModel::~MeetingModel() {
    if (engine_)
        engine_->setOnChange({});
    checkpoints_.cancel();
    collapse_.cancel();
    closer_.cancel();
    renewal_.cancel();
}

void MeetingModel::wire() {
    QPointer<MeetingModel> self(this);
    // The cutter's callbacks reach the model as new main-thread tasks and never keep it alive.
    utterancer_->onLevel = [self](float level) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, level]() {
                if (self)
                    self->push(level);
            },
            Qt::QueuedConnection);
    };
    utterancer_->onUtterance = [self](const Utterancer::Utterance& u) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, u]() {
                if (self)
                    self->heard(u.wav, u.gap, u.speaker, u.startMs);
            },
            Qt::QueuedConnection);
    };
    engine_->setOnChange([self](const EngineLink::State& s) {
        if (self)
            self->engineChanged(s);
    });
}

// ---- Small setters that notify only on change ------------------------------------------------

void MeetingModel::setState(State s) {
    if (state_ == s)
        return;
    state_ = std::move(s);
    emit stateChanged();
}
void MeetingModel::setMode(std::optional<MeetingMode> m) {
    if (mode_ == m)
        return;
    mode_ = m;
    emit modeChanged();
}
void MeetingModel::setStartedAt(std::optional<QDateTime> t) {
    if (startedAt_ == t)
        return;
    startedAt_ = std::move(t);
    emit startedAtChanged();
}
void MeetingModel::setLevel(float v) {
    if (level_ == v)
        return;
    level_ = v;
    emit levelChanged();
}
void MeetingModel::setTrouble(std::optional<QString> t, std::optional<QString> onPill) {
    pillProblem_ = onPill && t ? std::move(onPill) : t;
    problem_ = std::move(t);
    showTrouble();
}
void MeetingModel::showTrouble() {
    // A disk that does not answer keeps the meeting from being saved as a refusal does.
    const std::optional<QString> unsaved = notSaved_ ? notSaved_ : silentDisk_;
    std::optional<QString> t = meeting::shownTrouble(problem_, unsaved, audioLost_);
    std::optional<QString> onPill = meeting::shownTrouble(pillProblem_, unsaved, audioLost_);
    if (trouble_ == t && pillTrouble_ == onPill)
        return;
    trouble_ = std::move(t);
    pillTrouble_ = std::move(onPill);
    emit troubleChanged();
}
void MeetingModel::setMicNote(std::optional<QString> t) {
    if (micNote_ == t)
        return;
    micNote_ = std::move(t);
    emit micNoteChanged();
}
void MeetingModel::setCallNote(std::optional<QString> t) {
    if (callNote_ == t)
        return;
    callNote_ = std::move(t);
    emit callNoteChanged();
}
void MeetingModel::setClosingAt(std::optional<QDateTime> t) {
    if (closingAt_ == t)
        return;
    closingAt_ = std::move(t);
    emit closingAtChanged();
}
void MeetingModel::setShown(Shown s) {
    if (shown_ == s)
        return;
    shown_ = std::move(s);
    emit shownChanged();
}
void MeetingModel::setPeeking(std::optional<QString> p) {
    if (peeking_ == p)
        return;
    peeking_ = std::move(p);
    emit peekingChanged();
}
void MeetingModel::setAsking(bool v) {
    if (asking_ == v)
        return;
    asking_ = v;
    emit askingChanged();
}
void MeetingModel::setQuery(const QString& v) {
    if (query_ == v)
        return;
    query_ = v;
    emit queryChanged();
}
void MeetingModel::setPresenting(bool v) {
    if (presenting_ == v)
        return;
    presenting_ = v;
    emit presentingChanged();
}
void MeetingModel::setRecord(std::optional<SavedMeeting> r) {
    if (record_ == r)
        return;
    record_ = std::move(r);
    emit recordChanged();
}

void MeetingModel::setNotesPending(int n) {
    if (notesPending_ == n)
        return;
    notesPending_ = n;
    emit notesPendingChanged();
}

void MeetingModel::refreshDerived() {
    const std::optional<Block> now = current();
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentChanged();
    }
    QList<Block> trailNow = trail();
    if (trailNow != lastTrail_) {
        lastTrail_ = std::move(trailNow);
        emit trailChanged();
    }
}

QVariant MeetingModel::currentBlock() const {
    const std::optional<Block> b = current();
    return b ? QVariant::fromValue(*b) : QVariant();
}

QVariantList MeetingModel::trailBlocks() const {
    QVariantList list;
    for (const Block& b : trail())
        list.append(QVariant::fromValue(b));
    return list;
}

bool MeetingModel::sourceConnected() {
    // While the index facts are unknown (the engine is starting again) the last known
    // answer holds, so a renewed session gates questions the way the first one did.
    if (const std::optional<bool> known = hasSource ? hasSource() : std::optional<bool>(true))
        lastSource_ = *known;
    return lastSource_;
}

bool MeetingModel::gateEmpty() { return sampleMeeting_ ? false : !sourceConnected(); }

void MeetingModel::send(const AnalyticsEvent& event) const {
    if (analyticsSink)
        analyticsSink(event);
}

void MeetingModel::push(float reported) {
    if (!state_.isListening())
        return;
    setLevel(0.6f * reported + 0.4f * level_);
}

bool MeetingModel::notesOn() const { return Preferences::flag(*defaults_, Preferences::meetingNotes); }

QString MeetingModel::explain(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return explain(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString MeetingModel::cause(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& e) {
        return e.errorDescription();
    } catch (const EngineTransportError& e) {
        return e.description;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString MeetingModel::explain(const std::exception& error) {
    if (const auto* p = dynamic_cast<const PlatformError*>(&error)) {
        if (p->domain == QLatin1String("com.apple.ScreenCaptureKit.SCStreamErrorDomain") && p->code == -3801)
            return QStringLiteral(
                "회의 앱 소리를 들으려면 권한이 필요해요. 시스템 설정 → 개인정보 보호 및 보안 → 화면 및 시스템 오디오 "
                "녹음에서 Velmo를 켜 주세요.");
        return p->description;
    }
    if (const auto* e = dynamic_cast<const EngineError*>(&error))
        return e->errorDescription();
    if (const auto* t = dynamic_cast<const EngineTransportError*>(&error))
        return meeting::transportText(t->timedOut());
    return QString::fromUtf8(error.what());
}

// ---- Starting ------------------------------------------------------------------------------

void MeetingModel::setStartBlocker(const QString& reason) {
    if (startBlocker_ == reason)
        return;
    startBlocker_ = reason;
    emit startBlockerChanged();
}

void MeetingModel::setStartWait(const QString& note) {
    if (startWait_ == note)
        return;
    startWait_ = note;
    emit startBlockerChanged();
}

void MeetingModel::start(MeetingMode mode, std::shared_ptr<SoundSource> source, bool practice, bool sample,
                         ATrigger trigger) {
    if (isRunning() || !source)
        return;
    if (!startBlocker_.isEmpty()) {
        Log::info(QStringLiteral("meeting not started: the data folder cannot be written"));
        return;
    }
    rehearsal_.reset();
    trigger_ = practice ? ATrigger::onboarding : trigger;
    endReason_ = AEndReason::user;
    errorsSent_.clear();
    // A problem of the last meeting (a late failed reply, a renewal that gave up) is not
    // this one's.
    renewal_.cancel();
    renewing_ = false;
    failures_ = 0;
    setTrouble(std::nullopt);
    practicing_ = practice;
    sampleMeeting_ = practice && sample;
    const bool wanted =
        Preferences::flag(*defaults_, Preferences::recordMeetings) && !practicing_ && !sampleMeeting_;

    const bool note = meeting::callNoteWanted(
        mode == MeetingMode::remote, Preferences::flag(*defaults_, Preferences::callAudioScreenCapture),
        defaults_->stringValue(QStringLiteral("callAudio.lastCheck")).value_or(QString()));
    setCallNote(note ? std::optional<QString>(QStringLiteral("회의 앱 소리를 확인하지 못했어요")) : std::nullopt);
    if (callNote_ && !callHeard_) {
        // Registered once for the life of the model; every later start finds it in place.
        connect(&Notifier::shared(), &Notifier::callAudioHeard, this, [this]() { setCallNote(std::nullopt); });
        callHeard_ = true;
    }

    setState(State::starting());
    Notifier::shared().postMeetingStarted();
    setMode(mode);
    source_ = source;

    // Unfinished blocks of the last meeting stay reachable so that their answers still
    // reach that meeting's file.
    for (const Block& b : blocks()) {
        if (!b.answerDone && meetingOf_.contains(b.id))
            closing_.insert(b.id, b);
    }
    blocks_->clear();
    emit blocksChanged();
    context_.clear();
    joined_.clear();
    prints_.clear();
    nearPeople_.clear();
    heardVoices_.clear();
    setShown(Shown::nothing());

    QPointer<MeetingModel> self(this);
    if (auto* watching = dynamic_cast<MicWatching*>(source.get())) {
        watching->setOnInput([self](bool available) {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(), [self, available]() {
                    if (self)
                        self->micChanged(available);
                },
                Qt::QueuedConnection);
        });
    }
    if (auto* file = dynamic_cast<FileSource*>(source.get())) {
        std::weak_ptr<SoundSource> weak = source;
        file->onEnd = [self, weak]() {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(), [self, weak]() {
                    auto src = weak.lock();
                    if (!self || !src || self->source_ != src || !self->isRunning())
                        return;
                    Log::info(QStringLiteral("replay ended: stopping the meeting"));
                    auto taken = self->rehearsal_;
                    self->stop();
                    self->rehearsal_.reset();
                    if (taken)
                        self->reveal(*taken);
                },
                Qt::QueuedConnection);
        };
    }

    spawnOnMain([self, mode, wanted, source]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->startTask(mode, wanted, source);
        co_await std::move(task);
    });
}

QCoro::Task<void> MeetingModel::startTask(MeetingMode mode, bool wanted, std::shared_ptr<SoundSource> source) {
    QPointer<MeetingModel> self(this);
    // Whether this start still owns the meeting: nobody stopped it and no newer start took
    // its place. A start that lost it touches nothing but its own source, recorder and
    // record: the model's fields belong to the newer meeting.
    auto owns = [self, source]() { return self && self->state_.isStarting() && self->source_ == source; };
    auto leave = [source]() {
        source->stop();
        Log::info(QStringLiteral("meeting stopped while starting"));
    };

    auto gaveUp = std::make_shared<std::optional<QString>>();
    auto waiting = waitForEngineOwned(owns, gaveUp);
    const std::optional<EngineClient> client = co_await std::move(waiting);
    if (!self)
        co_return;
    if (*gaveUp) {
        // The engine gave up while this start waited for it: a failure, not a stop.
        Log::info(QStringLiteral("meeting failed to start: ") + **gaveUp);
        source->stop();
        co_return;
    }
    if (!owns() || !client) {
        leave();
        co_return;
    }

    const bool sample = sampleMeeting_;
    const bool gate = gateEmpty();
    QList<EngineClient::SessionPerson> people = rememberedPeople();

    std::optional<QString> sessionId;
    QString failure;
    std::exception_ptr error;
    for (int attempt = 0; attempt < 2 && !sessionId; ++attempt) {
        error = nullptr;
        try {
            auto opening = client->newSession(sample, gate, people, {}, 0);
            sessionId = co_await std::move(opening);
        } catch (const std::exception& e) {
            error = std::current_exception();
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!owns()) {
            leave();
            co_return;
        }
        if (!sessionId && !people.isEmpty() && attempt == 0) {
            Log::info(QStringLiteral("session with remembered people failed (%1): opening without them").arg(failure));
            people.clear();
            continue;
        }
        break;
    }
    if (!sessionId) {
        Log::info(QStringLiteral("meeting failed to start: ") + failure);
        setState(State::failed(explain(error)));
        co_return;
    }
    session_ = *sessionId;

    const QDateTime now = clock_->now();
    SavedMeeting fresh;
    fresh.version = 1;
    // Whether the second's name is free is the disk's to say, asked off this thread: a disk
    // that does not answer has the meeting start on what the list knows, and say so.
    const MeetingLibrary::IdQuestion question = library_->idQuestion(now);
    QFuture<QString> asked = OffThread::run([question] { return question.answer(); });
    auto answering = answerWithin(asked, kDiskAnswerMs);
    const std::optional<QString> answer = co_await std::move(answering);
    if (!self)
        co_return;
    if (!owns()) {
        leave();
        co_return;
    }
    if (answer) {
        fresh.id = *answer;
    } else {
        fresh.id = question.fromList();
        const QString folder = library_->store().directory();
        Log::info(QStringLiteral("meeting started without the disk's word on its name: the disk of %1 does not answer")
                      .arg(Paths::display(folder)));
        setSilentDisk(silentDiskText(folder, false));
        asked.then(this, [this](const QString&) { setSilentDisk(std::nullopt); });
    }
    fresh.mode = rawValue(mode);
    fresh.start = now;
    fresh.titleEdited = false;
    fresh.notes = SavedMeeting::Notes::waiting;
    const Started started = startRecording(fresh, wanted);
    const SavedMeeting& record = started.record;

    // Undoes what this start made and nothing else.
    auto undo = [this, &started]() {
        if (started.recorder)
            finishRecorder(*started.recorder, false);
        if (started.record.recording && library_->find(started.record.id) && (!record_ || record_->id != started.record.id))
            library_->remove(started.record.id);
    };

    std::exception_ptr sourceError;
    try {
        auto starting = source->start(utterancer_.get());
        co_await std::move(starting);
    } catch (...) {
        sourceError = std::current_exception();
    }
    if (!self)
        co_return;

    if (sourceError) {
        QString cause = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(sourceError);
        } catch (const std::exception& e) {
            cause = QString::fromUtf8(e.what());
        } catch (...) {
        }
        Log::info(QStringLiteral("meeting failed to start: ") + cause);
        undo();
        if (owns()) {
            session_.reset();
            setState(State::failed(explain(sourceError)));
        }
        co_return;
    }

    if (owns()) {
        // The recorder becomes the meeting's only now that the meeting is this start's; the
        // meeting clock starts with it, so line offsets match the recording.
        utterancer_->resetClock();
        if (started.recorder) {
            recorder_ = started.recorder;
            std::shared_ptr<MeetingRecorder> file = started.recorder->file;
            utterancer_->onSamples = [file](std::span<const float> samples) { file->append(samples); };
            // A recorder that could not open its first part (a full disk) keeps trying as
            // the sound comes; until it can, the meeting says its sound is not kept.
            if (const std::optional<int> error = file->trouble())
                setAudioLost(audioLostText(*error));
        }
        setStartedAt(now);
        forgetWrites();
        setRecord(record);
        epoch_ = 0;
        ++meetingSerial_;
        const std::stop_token token = checkpoints_.renew();
        Clock* clock = clock_;
        spawnNow([self, token, clock]() -> QCoro::Task<void> {
            while (!token.stop_requested()) {
                try {
                    auto sleeping = clock->sleep(60'000, token);
                    co_await std::move(sleeping);
                } catch (...) {
                }
                if (token.stop_requested() || !self)
                    co_return;
                self->checkpoint();
            }
        });
        setState(State::listening());
        if (!practicing_)
            spawnNow([self, client = *client, serial = meetingSerial_]() { return keyCheck(self, client, serial); });
        Log::info(QStringLiteral("meeting started (") + rawValue(mode) + QLatin1Char(')') +
                  (recorder_ ? QStringLiteral(", recording") : QString()));
        send(AnalyticsEvent::meetingStarted(mode == MeetingMode::inPerson ? AMode::inPerson : AMode::remote, trigger_,
                                            practicing_, sampleMeeting_, sourceConnected()));
        co_return;
    }

    source->stop();
    undo();
    Log::info(QStringLiteral("meeting stopped while starting"));
}

QCoro::Task<void> MeetingModel::keyCheck(QPointer<MeetingModel> self, EngineClient client, quint64 serial) {
    // Without a usable AI key every utterance fails; waiting for the first one to say so
    // would lose the speech before it (recording is off by default), so the engine is
    // asked about the key as the meeting starts.
    EngineConfig config;
    try {
        auto asking = client.config();
        config = co_await std::move(asking);
    } catch (...) {
        co_return;  // no answer: the first utterance tells
    }
    if (!self || self->meetingSerial_ != serial || !self->isRunning())
        co_return;
    std::optional<EngineConfig::Key> ours;
    for (const EngineConfig::Key& key : config.keys)
        if (key.name == QLatin1String("openrouter")) {
            ours = key;
            break;
        }
    if (!ours)
        co_return;
    QPointer<AIKeyCheck> check = AIKeyCheck::shared();
    if (!check) {
        self->keyTrouble(*ours, AIKeyCheck::Verdict::unknown);
        co_return;
    }
    if (ours->state != QLatin1String("ok")) {
        // No key to ask about; the look still tells an address the key may not go to.
        auto looking = check->refresh();
        co_await std::move(looking);
        if (!self || self->meetingSerial_ != serial || !self->isRunning())
            co_return;
        self->keyTrouble(*ours, check ? check->verdict() : AIKeyCheck::Verdict::unknown);
        co_return;
    }
    // The engine calls a key "ok" until a call with it fails; what the service said of the
    // key speaks before that. The key is read again first: it may have changed since.
    auto looking = check->refresh();
    co_await std::move(looking);
    if (!self || !check || self->meetingSerial_ != serial || !self->isRunning())
        co_return;
    const AIKeyCheck::Verdict now = check->verdict();
    if (now != AIKeyCheck::Verdict::unknown && now != AIKeyCheck::Verdict::unchecked) {
        self->keyTrouble(*ours, now);
        co_return;
    }
    // The service has not answered about this key yet: its answer still comes before the
    // first utterance is lost.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(check, &AIKeyCheck::changed, self, [self, check, key = *ours, serial, watch] {
        if (!self || !check || self->meetingSerial_ != serial || !self->isRunning()) {
            QObject::disconnect(*watch);
            return;
        }
        const AIKeyCheck::Verdict v = check->verdict();
        if (v == AIKeyCheck::Verdict::unknown || v == AIKeyCheck::Verdict::unchecked)
            return;
        QObject::disconnect(*watch);
        if (!self->trouble())
            self->keyTrouble(key, v);
    });
}

bool MeetingModel::keyTrouble(const EngineConfig::Key& key, AIKeyCheck::Verdict verdict) {
    const QString state = AIKeyCheck::keyState(key.state, key.path, verdict);
    // A key whose credit is spent fails every call as a refused one does: said from the
    // meeting's first second, not after the first utterances are lost.
    const bool spent = state == QLatin1String("credit");
    if (state != QLatin1String("missing") && state != QLatin1String("refused") && state != QLatin1String("address") &&
        state != QLatin1String("keyring") && !spent)
        return false;
    // Signed in, the engine may reach the AI through the relay whatever the address.
    if (state == QLatin1String("address") && accountFacts && accountFacts().signedIn)
        return false;
    keyState_ = state;
    Log::info(QStringLiteral("meeting started without a usable AI key (") + state + QLatin1Char(')'));
    // Speech already held for the keyring's answer says so instead.
    if (state == QLatin1String("keyring") && !keyHeld_.isEmpty())
        return true;
    const QString kind = spent ? QStringLiteral("credit") : QStringLiteral("key");
    setTrouble(say(kind));
    countError(kind, APlace::meeting);
    return true;
}

QCoro::Task<std::optional<EngineClient>> MeetingModel::waitForEngine() {
    auto waiting = waitForEngineOwned({}, nullptr);
    co_return co_await std::move(waiting);
}

QCoro::Task<std::optional<EngineClient>> MeetingModel::waitForEngineOwned(
    std::function<bool()> owns, std::shared_ptr<std::optional<QString>> gaveUp) {
    QPointer<MeetingModel> self(this);
    EngineLink* engine = engine_;
    Clock* clock = clock_;
    if (engine->state().isFailed())
        engine->retry();
    while (true) {
        if (!self)
            co_return std::nullopt;
        // A start that no longer owns the meeting stops waiting for it.
        if (owns && !owns())
            co_return std::nullopt;
        if (auto client = engine->client())
            co_return client;
        const EngineLink::State s = engine->state();
        if (s.isFailed()) {
            if (!owns || owns()) {
                setState(State::failed(s.message));
                if (gaveUp)
                    *gaveUp = s.message;
            }
            co_return std::nullopt;
        }
        try {
            auto sleeping = clock->sleep(200);
            co_await std::move(sleeping);
        } catch (...) {
        }
    }
}

QList<EngineClient::SessionPerson> MeetingModel::rememberedPeople() const {
    QList<EngineClient::SessionPerson> people;
    if (!Preferences::flag(*defaults_, Preferences::rememberPeople) || !vault_)
        return people;
    for (const Person& p : vault_->people())
        people.append(EngineClient::SessionPerson{p.id, p.vector});
    return people;
}

MeetingModel::Started MeetingModel::startRecording(SavedMeeting record, bool wanted) {
    utterancer_->resetClock();
    utterancer_->onSamples = [](std::span<const float>) {};
    recorder_.reset();
    if (!wanted)
        return {record, std::nullopt};
    SavedMeeting copy = record;
    copy.recording = SavedMeeting::Recording::kept;
    copy.recordingSeconds = 0;
    try {
        const QString path = library_->store().recordingPath(copy.id);
        std::shared_ptr<MeetingRecorder> file = makeRecorder(path);
        // The recorder's queue reports a full disk and its end; the meeting says so while
        // its sound is not being kept.
        QPointer<MeetingModel> self(this);
        const QString id = copy.id;
        file->onTrouble = [self, id](std::optional<int> error) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, error]() {
                    if (self && self->recorder_ && self->recorder_->id == id)
                        self->setAudioLost(error ? std::optional<QString>(audioLostText(*error)) : std::nullopt);
                },
                Qt::QueuedConnection);
        };
        // Silence stands in the recording for the sound lost meanwhile; the meeting's page
        // tells why nothing plays there.
        file->onBridged = [self, id](AudioSpan, int error) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, error]() {
                    if (self)
                        self->noteSoundLost(id, soundLostText(error));
                },
                Qt::QueuedConnection);
        };
        // The recording's folder and first part are made on its own queue: a disk that
        // does not answer holds that queue, and the meeting says so in its time.
        file->open();
        watchOpening(file, copy.id, kDiskAnswerMs);
        // Listed at once, on the disk in its turn: the start waits for no disk. A record
        // that says it keeps a recording is handed over only once the recording is open,
        // so a recorder that fails leaves no record to take back.
        library_->putLater(copy);
        return {copy, RecorderSlot{copy.id, file}};
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("meeting recording could not start (%1): going on without it").arg(explain(e)));
        return {record, std::nullopt};
    }
}

template <typename T>
QCoro::Task<std::optional<T>> MeetingModel::answerWithin(QFuture<T> future, qint64 ms) {
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    auto first = std::make_shared<QPromise<void>>();
    first->start();
    const QFuture<void> over = first->future();
    auto end = [first] {
        if (!first->future().isFinished())
            first->finish();
    };
    future.then(this, [end](const T&) { end(); });
    const Clock::TimerId timer = clock->callAfter(ms, end);
    co_await qCoro(over).waitForFinished();
    clock->cancel(timer);
    if (!self || !future.isFinished())
        co_return std::nullopt;
    co_return future.result();
}

void MeetingModel::watchOpening(std::weak_ptr<MeetingRecorder> weak, const QString& id, qint64 ms) {
    QPointer<MeetingModel> self(this);
    clock_->callAfter(ms, [self, weak, id] {
        const std::shared_ptr<MeetingRecorder> file = weak.lock();
        if (!self || !file || file->answered())
            return;
        // Said once the recording is the meeting's; a start still under way is looked at
        // again shortly.
        if (!self->recorder_ || self->recorder_->id != id) {
            if (self->state_.isStarting())
                self->watchOpening(weak, id, 500);
            return;
        }
        const QString folder = QFileInfo(file->path()).absolutePath();
        Log::info(QStringLiteral("meeting recording not opened: the disk of %1 does not answer").arg(Paths::display(folder)));
        self->setAudioLost(silentDiskText(folder, true));
    });
}

void MeetingModel::micChanged(bool available) {
    if (!isRunning() || !mode_)
        return;
    if (available) {
        setMicNote(std::nullopt);
    } else if (*mode_ == MeetingMode::inPerson) {
        auto u = utterancer_->cut();
        if (u && state_.isListening())
            heard(u->wav, u->gap, u->speaker, u->startMs);
        setLevel(0);
        setMicNote(QStringLiteral("마이크가 끊겼어요"));
    } else {
        setMicNote(QStringLiteral("회의 앱 소리만 들어요"));
    }
    Log::info(QStringLiteral("microphone ") + (available ? QStringLiteral("back") : QStringLiteral("missing")) +
              QStringLiteral(" in a ") + rawValue(*mode_) + QStringLiteral(" meeting"));
}

}  // namespace velmo
