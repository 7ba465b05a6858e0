#pragma once
// The one object that runs a live meeting from start to end: it waits for the engine,
// opens an engine session, keeps the meeting's record and recording, posts every cut
// utterance to the engine and turns the replies into transcript lines, answers the
// questions heard, typed or relayed, closes the record when the meeting stops and fetches
// the meeting notes afterwards.
//
// Main thread only. Every wait is a coroutine that resumes on the main thread and checks,
// before it writes, that the model still exists and that what it was started for still
// holds: engine replies carry the session, record identifier and epoch of their
// utterance, so a late reply lands in its own meeting's saved file, never in a newer one.
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

#include "analytics/AnalyticsEvent.h"
#include "archive/records/MeetingPrint.h"
#include "archive/records/SavedMeeting.h"
#include "engine/replies/AskResponse.h"
#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineClient.h"
#include "meeting/EngineLink.h"
#include "meeting/MeetingBlock.h"
#include "meeting/MeetingBlocks.h"
#include "meeting/MeetingMode.h"
#include "meeting/MeetingRules.h"
#include "meeting/MeetingShown.h"
#include "meeting/MeetingState.h"
#include "archive/records/NamerPick.h"
#include "audio/cutting/Speaker.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class EngineProcess;
class MeetingLibrary;
class MeetingRecorder;
class SoundSource;
class UserDefaults;
class Utterancer;
class VoiceVault;

class MeetingModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY stateChanged)
    Q_PROPERTY(velmo::MeetingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAtTime NOTIFY startedAtChanged)
    Q_PROPERTY(QDateTime closingAt READ closingAtTime NOTIFY closingAtChanged)
    Q_PROPERTY(velmo::MeetingShown shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString peeking READ peekingId NOTIFY peekingChanged)
    Q_PROPERTY(QVariant current READ currentBlock NOTIFY currentChanged)
    Q_PROPERTY(QVariantList trail READ trailBlocks NOTIFY trailChanged)
    Q_PROPERTY(velmo::MeetingBlocks* blocks READ blockList CONSTANT)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString trouble READ troubleText NOTIFY troubleChanged)
    Q_PROPERTY(QString micNote READ micNoteText NOTIFY micNoteChanged)
    Q_PROPERTY(QString callNote READ callNoteText NOTIFY callNoteChanged)
    Q_PROPERTY(bool asking READ asking WRITE setAsking NOTIFY askingChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool presenting READ presenting WRITE setPresenting NOTIFY presentingChanged)
    Q_PROPERTY(bool pillHovered READ pillHovered NOTIFY pillHoveredChanged)
    Q_PROPERTY(QString startBlocker READ startBlocker NOTIFY startBlockerChanged)
    Q_PROPERTY(QString startWait READ startWait NOTIFY startBlockerChanged)

public:
    using Block = MeetingBlock;
    // How long a start waits for the meetings folder's disk (whether a name is free, the
    // recording's first part) before the meeting says that disk does not answer.
    static constexpr qint64 kDiskAnswerMs = 5000;

    using State = MeetingState;
    using Shown = MeetingShown;

    // The result of a practice question answered ahead of time.
    struct Rehearsed {
        AskResponse ask;
        std::optional<Answer> answer;
    };
    struct Rehearsal {
        QString question;
        bool sample = false;
        std::shared_ptr<QCoro::Task<std::optional<Rehearsed>>> result;
    };

    // The shell's model over its engine process.
    MeetingModel(EngineProcess* engine, MeetingLibrary* library, VoiceVault* vault, QObject* parent = nullptr);
    // Any engine link (tests), with the clock, the stored settings and the launch arguments.
    MeetingModel(EngineLink* engine, MeetingLibrary* library, VoiceVault* vault, Clock* clock,
                 UserDefaults* defaults, QStringList arguments, QObject* parent = nullptr);
    ~MeetingModel() override;

    // ---- Set by the shell ----------------------------------------------------------------
    std::function<void(const SavedMeeting&)> onEnded = [](const SavedMeeting&) {};
    std::function<bool()> islandQuiet = [] { return false; };
    // Whether a search source is connected; none while the index facts are unknown (the
    // engine is starting), when the last known answer holds.
    std::function<std::optional<bool>()> hasSource = [] { return true; };
    std::function<std::optional<QString>()> firstSync = [] { return std::nullopt; };
    // The usage-analytics receiver; events are dropped while it is empty.
    std::function<void(const AnalyticsEvent&)> analyticsSink;
    // Whether the user is signed in and how the account stands, for the key problem text.
    std::function<meeting::AccountFacts()> accountFacts = [] { return meeting::AccountFacts{}; };
    // Makes the recorder of a meeting for the final recording's path; throws PlatformError
    // when it cannot open its first part.
    std::function<std::unique_ptr<MeetingRecorder>(const QString& path)> makeRecorder;

    // ---- Operations ------------------------------------------------------------------------
    // Starts a meeting on `source`; does nothing while one runs. Returns at once.
    void start(MeetingMode mode, std::shared_ptr<SoundSource> source, bool practice, bool sample, ATrigger trigger);
    // Ends the running meeting (also called when nothing runs: then it only resets).
    void stop();
    // The shell quits: the recording's open part is closed at once, without joining, and
    // speech still held for the AI key is marked untranscribed.
    void closeRecordingForQuit();
    // The engine client once the engine is ready; none when it failed (state failed).
    QCoro::Task<std::optional<EngineClient>> waitForEngine();
    // The engine's client right now; none while it is not ready.
    std::optional<EngineClient> engineClient() const;

    // A typed, Slack or sample question.
    // `fromGuide`: one of the guide's practice questions, which carries no spoken lines.
    void lookUp(const QString& text, const Block::Origin& origin, bool sample, bool fromGuide = false);
    void fromSlack(const QString& channel, const QString& author, const QString& text);
    // Shows a practice question answered ahead of time.
    void reveal(const Rehearsal& rehearsal);
    // Asks the engine again for a saved meeting's notes.
    void rewriteNotes(const QString& id);
    // Writes the notes of ended meetings that still wait for them (the application quit
    // before they came), over each meeting's whole transcript, once the engine is ready.
    void writeWaitingNotes();
    // The application quits: waits up to `withinMs` for the utterances still being heard
    // and the notes asked of the engine, and only while some are out (notes still waiting
    // for the engine to answer are not); true when no notes are left. An utterance still
    // out afterwards is kept in its meeting as an untranscribed stretch that says why (a
    // reply after this adds nothing); notes still out stay waiting for the next launch.
    bool waitForNotes(qint64 withinMs);
    // Why an utterance still being heard when the application quit is untranscribed.
    static QString quitUnheardText();
    // Notes requests in flight.
    int notesPending() const { return notesPending_; }
    // The microphone went away or came back.
    void micChanged(bool available);
    // Pauses or resumes listening; ignored unless the meeting listens or is paused.
    void togglePause();
    // The user put a failure message away: failed becomes idle; any other state stays.
    void dismissFailure();

    // ---- Engine session upkeep, kept questions, practice (MeetingModelRenewal/Kept/Practice) --
    // Searches the questions kept while no source was connected: typed blocks on the
    // island live, every saved kept question in the background.
    void searchKeptQuestions();
    // Answers a practice question ahead of time; none when the engine or the search fails.
    QCoro::Task<std::optional<Rehearsed>> rehearse(QString question, bool sample);

    // ---- Heard meeting end (MeetingModelRest) ------------------------------------------------
    void proposeEnd();
    void keepGoing(AKeptBy by);

    // ---- Island presentation (MeetingModelIsland) --------------------------------------------
    std::optional<Block> current() const;
    QList<Block> trail() const;
    void close();
    void toggle(const Shown& mode);
    void look(const QString& id);
    void show(const QString& id);
    void hover(bool inside);
    void hoverPill(bool inside);
    void setPillHover(bool inside);
    void beginAsking();
    // The island's typed question; `fromGuide`: the guide's practice question asked there.
    void ask(bool fromGuide = false);
    struct Asker {
        QString key;
        QString name;
        int color = 0;
        bool operator==(const Asker&) const = default;
    };
    std::optional<Asker> asker(const Block& block) const;
    bool pillHovered() const { return pillHovered_; }
    bool hovering() const { return hovering_; }

    // ---- Speaker names and remembered voices (MeetingModelNames) -----------------------------
    void applyName(const NamerPick& pick, const QString& key, const QStringList& lines, const QString& id);
    std::optional<QString> near(const QString& key, const QString& id) const;
    void forget(const QString& person);
    const QHash<QString, MeetingPrint>& prints() const { return prints_; }
    const QHash<QString, QString>& nearPeople() const { return nearPeople_; }
    int voicesAsked() const { return voicesAsked_; }

    // "meetingNotes" when stored as a Boolean, else on.
    bool notesOn() const;
    static QString explain(const std::exception& error);
    static QString explain(const std::exception_ptr& error);
    // The English cause of a failure, for the log.
    static QString cause(const std::exception_ptr& error);
    // A record that could be kept only in the runtime folder, which a restart empties: what
    // the live meeting, and the rows and pages of ended ones, say of it, naming the cause of
    // its last failed write (`MeetingLibrary::writeError`).
    static QString keptForNowText(int error);

    // ---- Observable state ------------------------------------------------------------------
    const State& state() const { return state_; }
    QString modeName() const { return mode_ ? rawValue(*mode_) : QString(); }
    QDateTime startedAtTime() const { return startedAt_.value_or(QDateTime()); }
    QDateTime closingAtTime() const { return closingAt_.value_or(QDateTime()); }
    QString peekingId() const { return peeking_.value_or(QString()); }
    // The block whose card is shown, as a MeetingBlock, or nothing.
    QVariant currentBlock() const;
    QVariantList trailBlocks() const;
    MeetingBlocks* blockList() const { return blocks_; }
    bool isRunning() const { return state_.isStarting() || state_.isListening() || state_.isPaused(); }
    std::optional<MeetingMode> mode() const { return mode_; }
    std::optional<QDateTime> startedAt() const { return startedAt_; }
    float level() const { return level_; }
    const std::optional<QString>& trouble() const { return trouble_; }
    // The same as the island's pill says it: a long host shortened (meeting::pillHost).
    const std::optional<QString>& pillTrouble() const { return pillTrouble_; }
    const std::optional<QString>& micNote() const { return micNote_; }
    const std::optional<QString>& callNote() const { return callNote_; }
    QString troubleText() const { return trouble_.value_or(QString()); }
    QString micNoteText() const { return micNote_.value_or(QString()); }
    QString callNoteText() const { return callNote_.value_or(QString()); }
    const std::optional<QDateTime>& closingAt() const { return closingAt_; }
    const QList<Block>& blocks() const { return blocks_->items(); }
    const QHash<QString, Block>& closing() const { return closing_; }
    const QHash<QString, QString>& meetingOf() const { return meetingOf_; }
    const QList<meeting::ContextLine>& context() const { return context_; }
    const Shown& shown() const { return shown_; }
    bool asking() const { return asking_; }
    void setAsking(bool v);
    const QString& query() const { return query_; }
    void setQuery(const QString& v);
    bool presenting() const { return presenting_; }
    void setPresenting(bool v);
    const std::optional<QString>& peeking() const { return peeking_; }
    const std::optional<SavedMeeting>& record() const { return record_; }
    const std::optional<QString>& session() const { return session_; }
    int epoch() const { return epoch_; }
    int pendingHears() const { return pendingHears_; }
    // Utterances held until the keyring answers the engine's read of the AI key (KeyHold).
    int heldForKey() const { return static_cast<int>(keyHeld_.size()); }
    int failures() const { return failures_; }
    bool practicing() const { return practicing_; }
    bool sampleMeeting() const { return sampleMeeting_; }
    const std::optional<Rehearsal>& rehearsal() const { return rehearsal_; }
    void setRehearsal(std::optional<Rehearsal> r) { rehearsal_ = std::move(r); }
    ATrigger trigger() const { return trigger_; }
    AEndReason endReason() const { return endReason_; }
    void setEndReason(AEndReason r) { endReason_ = r; }
    int holdMs() const { return holdMs_; }
    Utterancer* utterancer() const { return utterancer_.get(); }
    SoundSource* source() const { return source_.get(); }
    bool recording() const { return recorder_.has_value(); }
    // A renewal of the engine session is in flight.
    bool renewing() const { return renewing_; }
    // The running meeting's record with its questions taken from the blocks.
    std::optional<SavedMeeting> live() const;
    // The live record as its file and journal on the disk hold it: what of it counts as
    // kept (its lines among it). None until its record is on the disk, and after a write
    // of it failed.
    const std::optional<SavedMeeting>& onDisk() const { return onDisk_; }
    // Why no meeting may start in this process (its data folder cannot be written), in
    // words for the start controls; empty when meetings may start. While it is set,
    // `start` does nothing but log.
    void setStartBlocker(const QString& reason);
    // A start the shell holds until the saved meetings are read and repaired, in words for
    // the start controls; empty when none waits. The start follows once they are.
    const QString& startWait() const { return startWait_; }
    void setStartWait(const QString& note);
    // Why the start controls are off, in their words: the blocker, else the start that
    // waits (one start is on its way: another would be the same one); empty: they are on.
    QString startBlocker() const { return startBlocker_.isEmpty() ? startWait_ : startBlocker_; }

signals:
    // The blocker or the start that waits changed.
    void startBlockerChanged();
    void stateChanged();
    void modeChanged();
    void startedAtChanged();
    void levelChanged();
    void troubleChanged();
    void micNoteChanged();
    void callNoteChanged();
    void closingAtChanged();
    void blocksChanged();
    void shownChanged();
    void askingChanged();
    void queryChanged();
    void presentingChanged();
    void peekingChanged();
    void recordChanged();
    void pillHoveredChanged();
    void currentChanged();
    void trailChanged();
    void notesPendingChanged();
    // A typed question (the guide's examples among them) was asked: the question field
    // holds a question already asked, not one being written.
    void typedAsked();

private:
    struct RecorderSlot {
        QString id;
        std::shared_ptr<MeetingRecorder> file;
    };
    // What an utterance's engine call carries from the moment it was handed over.
    struct Hearing {
        EngineClient client;
        QString session;
        std::optional<QString> recordId;
        int epoch = 0;
        quint64 meeting = 0;  // which meeting of this model's life it was said in
        QDateTime handedAt;
        qint64 handedMs = 0;
        QByteArray wav;
        std::optional<int> gap;
        std::optional<Speaker> hint;
        qint64 heardAt = 0;                // start on the meeting's clock, ms
        std::optional<qint64> audioAt;     // the same, when the recording holds it
        quint64 serial = 0;                // its hand-over, counted over the model's life
    };

    void wire();
    // Like waitForEngine, but an engine failure fails the meeting only while `owns` holds.
    // `gaveUp` receives the engine's text when this wait failed the meeting.
    QCoro::Task<std::optional<EngineClient>> waitForEngineOwned(std::function<bool()> owns,
                                                                std::shared_ptr<std::optional<QString>> gaveUp);
    QCoro::Task<void> startTask(MeetingMode mode, bool wanted, std::shared_ptr<SoundSource> source);
    // Asks the engine about the user's AI key for the meeting numbered `serial`; a missing
    // or refused key is the meeting's trouble at once.
    static QCoro::Task<void> keyCheck(QPointer<MeetingModel> self, EngineClient client, quint64 serial);
    // Shows the key's trouble when the engine's word on it, with the service's word on the
    // user's own key, makes it missing or refused; true when it did.
    bool keyTrouble(const EngineConfig::Key& key, AIKeyCheck::Verdict verdict);
    QList<EngineClient::SessionPerson> rememberedPeople() const;
    // The record to use and, when one could be made, its recorder; the recorder stays the
    // start's own until the start commits.
    struct Started {
        SavedMeeting record;
        std::optional<RecorderSlot> recorder;
    };
    Started startRecording(SavedMeeting record, bool wanted);
    // The answer of `future` when it comes within `ms` on the model's clock; nothing when
    // it does not (a disk that does not answer holds the thread that asks it).
    template <typename T>
    QCoro::Task<std::optional<T>> answerWithin(QFuture<T> future, qint64 ms);
    // Says, once `ms` have passed, that the disk of the recording's folder does not answer
    // while the recorder's first part has not opened.
    void watchOpening(std::weak_ptr<MeetingRecorder> file, const QString& id, qint64 ms);
    // Whether a source is connected, by the last known facts; and the session's gate.
    bool sourceConnected();
    bool gateEmpty();
    void push(float reported);

    // Utterance intake.
    void heard(const QByteArray& wav, std::optional<int> gap, std::optional<Speaker> speaker, qint64 startMs);
    QCoro::Task<void> hearTask(Hearing h);
    // What the engine said of an utterance it took: its line, context and question.
    QCoro::Task<void> takeReply(Hearing h, Heard r, qint64 heardMs);
    // An utterance the engine could not transcribe yet because the keyring has not answered
    // its read of the AI key: held in the order said (KeyHold), or, past the hold's bounds,
    // an untranscribed stretch.
    void holdForKey(const Hearing& h);
    // Posts the held utterances again, oldest first, once the engine can transcribe them.
    QCoro::Task<void> keyHoldTask(std::stop_token token);
    // The hold ran out: every held utterance becomes an untranscribed stretch.
    void endKeyHold();
    // Whether speech of the meeting `id` is still held for the keyring's answer (one held
    // utterance being asked of the engine again counts).
    bool holdsFor(const QString& id) const;
    // Utterances of the meeting `id` handed over to be heard whose outcome (a line, nothing
    // said, or an untranscribed stretch) is not in yet, held ones among them.
    int outFor(const QString& id) const;
    // The utterance's outcome is in: an ended meeting that was kept only for what was still
    // being heard goes when nothing came of it.
    void outcomeIn(const Hearing& h);
    // The quit gave up on the utterance: what it is told after is not its meeting's.
    bool givenUp(const Hearing& h) const { return !out_.contains(h.serial); }
    // An engine call with the AI came back without an error (a transcription, an answer,
    // notes): the service may have answered the user's key, which ends a verdict that waits
    // for its answer (not yet checked, spent credit, refused), on whichever road it came.
    static void keyMayBeTaken(const EngineClient& client);
    void hearFailed(const Hearing& h, const std::exception_ptr& error, bool audioPost);
    // The utterance belongs to the meeting running now.
    bool isOurs(const Hearing& h) const;
    void report(const QString& kind, const std::optional<QString>& host = std::nullopt,
                const std::optional<QString>& detail = std::nullopt);
    void countError(const QString& kind, APlace place);
    // `reason`: the words shown for the failure that left the stretch untranscribed.
    void addUnheard(const AudioSpan& span, const std::optional<QString>& id, const QString& reason);
    // Sound the recording could not keep (its place holds silence): the lines heard then
    // were still transcribed, so no stretch is marked unheard; the meeting keeps why.
    void noteSoundLost(const QString& id, const QString& reason);
    // Changes the meeting `id`: the live record, on disk at once, or the library's.
    void changeMeeting(const QString& id, const std::function<void(SavedMeeting&)>& change);
    void addLine(const TranscriptLine& line, const std::optional<QString>& old, const std::optional<QString>& id);
    void met(const QString& voice, const std::optional<QString>& person);
    QString say(const QString& kind, const std::optional<QString>& host = std::nullopt,
                const std::optional<QString>& detail = std::nullopt) const {
        meeting::AccountFacts facts = accountFacts ? accountFacts() : meeting::AccountFacts{};
        facts.keyState = keyState_;
        // The engine has no road for the key while the address refuses it.
        if (AIKeyCheck::sharedVerdict() == AIKeyCheck::Verdict::addressRefused)
            facts.keyState = QStringLiteral("address");
        return meeting::say(kind, facts, host.value_or(QString()), detail.value_or(QString()));
    }
    // The engine's last word on the user's own AI key, from a reply that failed for it.
    QString keyState_;

    // Questions and answers.
    QString nextId(QChar letter);
    void insert(const Block& block);
    bool keepWithoutSource(const QString& id);
    void search(const QString& id, const QString& text, const Block::Origin& origin, bool sample);
    // The spoken lines the block's request carries (meeting::carriesContext); `typed`: the
    // question goes the typed question's road (a retried question does, whatever its origin).
    QStringList contextFor(meeting::ContextFor request, const QString& id, bool typed) const;
    QCoro::Task<void> searchTask(QString id, QString text, Block::Origin origin, bool sample);
    QCoro::Task<void> hold();
    QCoro::Task<void> answer(QString id, QString text, EngineClient client);
    void update(const QString& id, const std::function<void(Block&)>& change);
    void countOutcome(const QString& id);
    const Block* findBlock(const QString& id) const;
    QCoro::Task<void> revealTask(QString id, std::shared_ptr<QCoro::Task<std::optional<Rehearsed>>> result);
    static AOrigin analyticsOrigin(const Block::Origin& origin);

    // Stopping and closing.
    // Retries the library's unsaved records, then writes the live record through as below
    // (trying its whole write again while it is unsaved) and lists it as it stands.
    void checkpoint();
    // Puts what the live record gained since it was last on disk there: a few journal
    // entries when they can hold it, else the whole record. A record whose last write
    // failed waits for the next checkpoint unless `retry`.
    void writeThrough(bool retry = false);
    // Hands the live record whole to the writer, the journal begun after it; a new road
    // of writes, whose outcomes alone count from now on.
    void writeWhole(const SavedMeeting& meeting);
    // What the writer tells of a write of the road `road`: the record whole, or entries.
    void wholeWritten(quint64 road, const SavedMeeting& meeting, bool written);
    void entriesWritten(quint64 road, const SavedMeeting& holding, bool kept);
    // The writes of the meeting before stop counting (its start, its end).
    void forgetWrites();
    std::optional<SavedMeeting> closeRecord(const std::optional<QString>& problem);
    void finishRecording(bool keep);
    void finishRecorder(const RecorderSlot& slot, bool keep);
    void settle(const Block& block);
    std::optional<AnalyticsEvent> endedEvent(AEndReason reason) const;

    // Notes.
    QCoro::Task<void> fetchNotes(QString id, bool asked, QString session, EngineClient client, bool whole);
    // The notes request over a saved meeting's whole transcript.
    std::function<QCoro::Task<Ledger>()> notesOver(const SavedMeeting& meeting, EngineClient client) const;
    // Runs a notes task, counted in notesPending while it runs.
    template <typename F>
    void spawnNotes(F work);
    QCoro::Task<void> keepNotes(QString id, std::function<QCoro::Task<Ledger>()> fetch);
    QCoro::Task<void> rewriteTask(QString id, SavedMeeting copy, EngineClient client);
    // The saved meeting with its transcript lines, read from its file (on a worker) when
    // the library listed it without them; as it is when the file cannot be read.
    QCoro::Task<SavedMeeting> withLines(SavedMeeting meeting);

    // Parts of the meeting that other features fill in: session renewal and voices,
    // speaker names, the heard meeting end and the island's collapse timing.
    void engineChanged(const EngineLink::State& engineState);
    void renewSession();
    void fetchVoices();
    void pushNames();
    void keepVoices(const QString& id, std::optional<std::pair<QString, EngineClient>> session);
    // The prints heard so far go to the vault as they come, not only at the end: a meeting
    // a crash cut off keeps its speakers' voices, so the recovery remembers the speakers
    // named in it and naming the others later remembers them too.
    void keepPrints(const QString& id);
    static QList<MeetingPrint> sortedPrints(const QHash<QString, MeetingPrint>& prints);
    void scheduleCollapse(std::optional<qint64> delayMs = std::nullopt);

    // Renewal after a 404: only for the running meeting's own session, one at a time.
    void renewAfterLost(const QString& lostSession, const std::optional<QString>& recordId);
    QCoro::Task<void> renewTask(quint64 generation, QString recordId, std::stop_token token);
    QCoro::Task<void> namesTask();
    QCoro::Task<void> keptTask();
    void rememberNow(const QString& key, const QString& id);
    // A checkpoint or close keeps what the user changed in the library meanwhile.
    void keepUserEdits(SavedMeeting& meeting) const;
    void setPillHovered(bool v);

    void send(const AnalyticsEvent& event) const;
    void setState(State s);
    void setMode(std::optional<MeetingMode> m);
    void setStartedAt(std::optional<QDateTime> t);
    void setLevel(float v);
    // `onPill`: the same in the pill's words, when they are shorter.
    void setTrouble(std::optional<QString> t, std::optional<QString> onPill = std::nullopt);
    void showTrouble();
    // The live record's save problem: shown as the trouble text while no other problem is.
    void setNotSaved(std::optional<QString> text);
    static QString notSavedText(int error);
    // The recording's write problem: shown the same way, after the record's.
    void setAudioLost(std::optional<QString> text);
    static QString audioLostText(int error);
    // What is not kept (the meeting, or its recording) while the disk of `folder` does not
    // answer: the folder as the user knows it.
    static QString silentDiskText(const QString& folder, bool recording);
    void setSilentDisk(std::optional<QString> text);
    // Why a stretch of the kept recording is silence: its sound could not be written.
    static QString soundLostText(int error);
    void setMicNote(std::optional<QString> t);
    void setCallNote(std::optional<QString> t);
    void setClosingAt(std::optional<QDateTime> t);
    void setShown(Shown s);
    void setPeeking(std::optional<QString> p);
    void setRecord(std::optional<SavedMeeting> r);
    // Notifies current and trail when what they give changed.
    void refreshDerived();
    void setNotesPending(int n);

    std::unique_ptr<EngineLink> ownedEngine_;
    EngineLink* engine_;
    MeetingLibrary* library_;
    VoiceVault* vault_;
    Clock* clock_;
    UserDefaults* defaults_;
    std::unique_ptr<Utterancer> utterancer_;
    int holdMs_ = 0;

    State state_;
    std::optional<MeetingMode> mode_;
    std::optional<QDateTime> startedAt_;
    float level_ = 0;
    std::optional<QString> trouble_;  // shown: the problem, unless the meeting's saving outranks it
    std::optional<QString> problem_;  // the problem last reported, saving aside
    std::optional<QString> pillTrouble_;   // trouble_ as the pill says it
    std::optional<QString> pillProblem_;   // problem_ as the pill says it
    QString startBlocker_;
    QString startWait_;
    std::optional<QString> notSaved_;
    int saveError_ = 0;  // the error of the last write of a meeting of this model that failed
    QSet<QString> unsaved_;  // meetings of this model whose record or voice prints are not written yet
    std::optional<QString> audioLost_;
    std::optional<QString> silentDisk_;  // the meetings folder's disk did not answer the start
    std::optional<QString> micNote_;
    std::optional<QString> callNote_;
    std::optional<QDateTime> closingAt_;

    MeetingBlocks* blocks_;
    std::optional<Block> lastCurrent_;
    QList<Block> lastTrail_;
    int counter_ = 0;
    QHash<QString, QString> meetingOf_;
    QHash<QString, Block> closing_;
    QList<meeting::ContextLine> context_;

    Shown shown_;
    bool asking_ = false;
    bool presenting_ = false;
    QString query_;
    std::optional<QString> peeking_;
    bool hovering_ = false;
    bool pillHovered_ = false;
    TaskSlot pillHover_;
    TaskSlot collapse_;
    TaskSlot closer_;

    std::optional<SavedMeeting> record_;
    // The live record as its file and journal hold it together; none until it is written
    // whole, and after a write failed.
    std::optional<SavedMeeting> onDisk_;
    // The same once the writes handed to the library's writer are done: what the next
    // journal entries are made over. None when the next write is a whole one.
    std::optional<SavedMeeting> queued_;
    // The road of the live record's writes: a whole write begins a new one, and the
    // outcomes of an older road no longer count. Whether the road's whole write is
    // still with the writer.
    quint64 writeRoad_ = 0;
    bool wholePending_ = false;
    // A checkpoint came while entries were on their way: the list catches up once they
    // are on the disk.
    bool relistWanted_ = false;
    // The meetings this model ended whose closed record is still on its way to the disk:
    // a write of it that fails is told as the live record's is.
    QSet<QString> ending_;
    // The journal holds changes the library's list does not show yet.
    bool relist_ = false;
    std::optional<QString> session_;
    int epoch_ = 0;
    // Counts the meetings that turned to listening; two meetings started in one second
    // may share a record identifier, never this number.
    quint64 meetingSerial_ = 0;
    std::shared_ptr<SoundSource> source_;
    std::optional<RecorderSlot> recorder_;
    TaskSlot checkpoints_;
    int pendingHears_ = 0;
    // Every utterance from its hand-over until its outcome is in, in the order handed over,
    // with its meeting's record identifier and its stretch on the meeting's clock: what was
    // said is its meeting's from the moment it is sent to be heard.
    struct Out {
        std::optional<QString> recordId;
        AudioSpan span;
    };
    QMap<quint64, Out> out_;
    quint64 handOvers_ = 0;
    // Called when the last utterance out has its outcome (the quit's wait).
    std::function<void()> allHeard_;
    // Utterances held while the keyring has not answered the read of the key, oldest first,
    // their WAV's size together and when the first was held (monotonic ms).
    QList<Hearing> keyHeld_;
    qint64 keyHeldBytes_ = 0;
    std::optional<qint64> keyHeldSince_;
    TaskSlot keyHoldSlot_;
    // The meeting of the held utterance being asked of the engine again, while it is.
    std::optional<QString> keyAsking_;
    // The hold ran out: until a reply shows the read answered, nothing more is held.
    bool keyHoldOver_ = false;
    int failures_ = 0;
    bool callHeard_ = false;
    bool practicing_ = false;
    bool sampleMeeting_ = false;
    std::optional<Rehearsal> rehearsal_;

    QHash<QString, MeetingPrint> prints_;
    QHash<QString, QString> nearPeople_;
    QSet<QString> heardVoices_;
    int voicesAsked_ = 0;
    QSet<QString> joined_;
    quint64 renewals_ = 0;     // renewals started; only the newest may commit
    bool renewing_ = false;    // a renewal is in flight (or waits to try again)
    TaskSlot renewal_;         // the renewal and its retries; stop and start cancel it
    bool lastSource_ = true;   // the last known answer of hasSource
    int notesPending_ = 0;
    bool quitting_ = false;    // notes failing from now on stay waiting for the next launch
    QSet<QString> notesAsked_; // meetings whose notes are being fetched
    int namesQueued_ = 0;      // name pushes waiting, sent one after the other
    bool namesRunning_ = false;
    bool keptRunning_ = false; // one background search of kept questions at a time
    bool keptAgain_ = false;   // another call came meanwhile: search again when done

    ATrigger trigger_ = ATrigger::menu;
    AEndReason endReason_ = AEndReason::user;
    std::set<AErrorKind> errorsSent_;
    QSet<QString> outcomeSent_;
};

}  // namespace velmo
