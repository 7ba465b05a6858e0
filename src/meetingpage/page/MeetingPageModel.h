#pragma once
// One meeting's page, saved or live: what its header, toolbar, notes and question sections
// show, and the page's actions (copy, share, pin, save, delete, rename, tick, rewrite,
// stop). The view binds to it and holds nothing but view state. The page reads the saved
// meeting from the library, or the running one from the meeting model while `live`.
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/RecordingState.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/page/CopyConfirm.h"
#include "meetingpage/page/PageRows.h"
#include "meetingpage/page/PageBuild.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/playback/CurrentWordWatch.h"
#include "meetingpage/transcript/PiecesMemo.h"
#include "meetingpage/transcript/PlaybackFocus.h"
#include "meetingpage/transcript/SpeakerEditing.h"
#include "meetingpage/transcript/TranscriptPlayback.h"
#include "meetingpage/window/MainActions.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace velmo {

class MeetingPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(velmo::MeetingLibrary* library READ library WRITE setLibrary NOTIFY inputsChanged)
    Q_PROPERTY(velmo::MeetingModel* meetingModel READ meetingModel WRITE setMeetingModel NOTIFY inputsChanged)
    Q_PROPERTY(velmo::MainSelection* selection READ selection WRITE setSelection NOTIFY inputsChanged)
    Q_PROPERTY(velmo::RecordingPlayer* player READ player WRITE setPlayer NOTIFY inputsChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY inputsChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY inputsChanged)
    Q_PROPERTY(QString warning READ warning WRITE setWarning NOTIFY inputsChanged)
    // The header's warning: the live meeting's, or that this meeting is not on disk yet.
    Q_PROPERTY(QString headerWarning READ headerWarning NOTIFY headerWarningChanged)
    Q_PROPERTY(QStringList ids READ ids WRITE setIds NOTIFY inputsChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY inputsChanged)
    // Where the view lays out the transcript's text: its font, and the widths of a turn's
    // text, of a plain row's and of a plain row's beside the question tag. A long turn's rows
    // are cut where its lines end there, so its text flows across them as one paragraph.
    Q_PROPERTY(QFont textFont READ textFont WRITE setTextFont NOTIFY widthsChanged)
    Q_PROPERTY(qreal turnTextWidth READ turnTextWidth WRITE setTurnTextWidth NOTIFY widthsChanged)
    Q_PROPERTY(qreal lineTextWidth READ lineTextWidth WRITE setLineTextWidth NOTIFY widthsChanged)
    Q_PROPERTY(qreal taggedTextWidth READ taggedTextWidth WRITE setTaggedTextWidth NOTIFY widthsChanged)
    // What the page shows.
    Q_PROPERTY(velmo::PageRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool complete READ complete NOTIFY completeChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY meetingChanged)
    Q_PROPERTY(QString metaText READ metaText NOTIFY metaTextChanged)
    Q_PROPERTY(bool recordingMark READ recordingMark NOTIFY meetingChanged)
    // The live meeting is paused: it neither listens nor records until it goes on.
    Q_PROPERTY(bool livePaused READ livePaused NOTIFY livePausedChanged)
    Q_PROPERTY(bool aiWrote READ aiWrote NOTIFY meetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY meetingChanged)
    Q_PROPERTY(bool titleGrey READ titleGrey NOTIFY meetingChanged)
    // The longest title the title field takes.
    Q_PROPERTY(int titleLimit READ titleLimit CONSTANT)
    Q_PROPERTY(bool hasPeople READ hasPeople NOTIFY meetingChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY meetingChanged)
    Q_PROPERTY(QString soundState READ soundStateName NOTIFY soundChanged)
    Q_PROPERTY(int bottomPadding READ bottomPadding NOTIFY soundChanged)
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
    // Share could not open a new mail: the page says so and offers to copy the text.
    Q_PROPERTY(bool shareFailed READ shareFailed NOTIFY shareFailedChanged)
    Q_PROPERTY(QString alert READ alert NOTIFY alertChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY meetingChanged)
    // For the transcript views: the playback record (undefined when none), whether the
    // player capsule shows, and the focus of the word being played.
    Q_PROPERTY(QVariant playback READ playbackValue NOTIFY soundChanged)
    Q_PROPERTY(bool hasCapsule READ hasCapsule NOTIFY soundChanged)
    Q_PROPERTY(bool watchesWords READ watchesWords NOTIFY soundChanged)
    Q_PROPERTY(velmo::PlaybackFocus* heard READ heard CONSTANT)
    // The capsule: the recording's length on the listen button (empty when unknown) and the
    // display name of the voice being heard (empty when none).
    Q_PROPERTY(QString listenLength READ listenLength NOTIFY meetingChanged)
    Q_PROPERTY(QString heardSpeaker READ heardSpeaker NOTIFY heardSpeakerChanged)
    // Speakers: whether they can be named here, and the people strip's chips
    // ({key, name, share, mark, color, grey}, in the order they first spoke).
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY speakersChanged)
    Q_PROPERTY(QVariantList attendees READ attendees NOTIFY attendeesChanged)
public:
    explicit MeetingPageModel(QObject* parent = nullptr);
    ~MeetingPageModel() override;

    // C++ inputs (before or after the QML ones): the clock (the process's by default), the
    // calendar (the main window's), the shell's closures (by default the meeting model's
    // stop and rewrite), the remembered people (by default the library's vault).
    void setClock(Clock* clock);
    void setCalendar(const Calendar& calendar) { calendar_ = calendar; refresh(); }
    void setActions(const MainActions& actions) { actions_ = actions; }
    void setPeople(std::function<QList<Person>()> people) { people_ = std::move(people); refresh(); }
    // The speaker-editing actions of this meeting (`speakerEditingFor` builds them over the
    // meeting model and the vault); without them no speaker can be named on the page. They
    // are dropped when the page moves to another meeting.
    void setEditing(std::optional<SpeakerEditing> editing);
    // Where "rememberPeople" is read (the process's settings by default).
    void setDefaults(UserDefaults* defaults) { defaults_ = defaults; emit speakersChanged(); }

    MeetingLibrary* library() const { return library_; }
    void setLibrary(MeetingLibrary* library);
    MeetingModel* meetingModel() const { return meetingModel_; }
    void setMeetingModel(MeetingModel* model);
    MainSelection* selection() const { return selection_; }
    void setSelection(MainSelection* selection);
    RecordingPlayer* player() const { return player_; }
    void setPlayer(RecordingPlayer* player);
    const QString& meetingId() const { return meetingId_; }
    void setMeetingId(const QString& id);
    bool live() const { return live_; }
    void setLive(bool live);
    const QString& warning() const { return warning_; }
    QString headerWarning() const;
    // The shown meeting is one a crash cut off that the launch is repairing (its journal
    // being folded): the page reads as being put in order, as its sidebar row does.
    bool repairing() const;
    // Who answers whether a meeting is being repaired: the library, unless given here (a
    // gallery scene holds a repair that lasts only a moment in a real launch).
    void setRepairingOf(std::function<bool(const QString&)> repairingOf);
    void setWarning(const QString& warning);
    QFont textFont() const { return widths_.font; }
    void setTextFont(const QFont& font);
    qreal turnTextWidth() const { return widths_.turn; }
    void setTurnTextWidth(qreal width);
    qreal lineTextWidth() const { return widths_.line; }
    void setLineTextWidth(qreal width);
    qreal taggedTextWidth() const { return widths_.tagged; }
    void setTaggedTextWidth(qreal width);
    const QStringList& ids() const { return ids_; }
    void setIds(const QStringList& ids);
    bool running() const { return running_; }
    void setRunning(bool running);

    PageRows* rows() { return &rows_; }
    const std::optional<SavedMeeting>& meeting() const { return meeting_; }
    bool exists() const { return meeting_.has_value(); }
    // Every row of the page is in place: no lines are still being read from the meeting's
    // file. `completeChanged` tells when it turns, once the rows are rebuilt.
    bool complete() const { return complete_; }
    QString metaText() const { return metaText_; }
    bool recordingMark() const;
    bool livePaused() const;
    bool aiWrote() const;
    QString title() const;
    bool titleGrey() const;
    static int titleLimit() { return int(SavedMeeting::titleLimit); }
    bool hasPeople() const;
    bool pinned() const { return meeting_ && meeting_->pinned.value_or(false); }
    std::optional<RecordingState> soundState() const;
    QString soundStateName() const;
    int bottomPadding() const;
    QString copied() const { return copy_->copied(); }
    const QString& alert() const { return alert_; }
    bool shareFailed() const { return shareFailed_; }
    // The open save dialog (none when closed).
    QFileDialog* saveDialog() const { return saveDialog_; }
    QString fileName() const;
    QString markdown() const;

    // The playback record of a saved page whose recording plays: it plays from a given
    // millisecond with the files found at that moment (those of the check when none),
    // through the player when there is one. Absent on the live page and without sound.
    std::optional<TranscriptPlayback> playback() const;
    QVariant playbackValue() const;
    // The capsule's files when it asks: the recording's files now, else `checked`.
    QStringList currentFiles(const QStringList& checked) const;
    // A saved page with playable sound and a player shows the capsule.
    bool hasCapsule() const;
    // The player plays this meeting: the current word is followed.
    bool watchesWords() const;
    PlaybackFocus* heard() { return &heard_; }
    QString listenLength() const;
    QString heardSpeaker() const;
    const std::optional<SpeakerEditing>& editing() const { return editing_; }
    bool canEdit() const { return editing_.has_value(); }
    const QVariantList& attendees() const { return attendees_; }
    // The remembered people, for the speakers' colours and the naming popover.
    QList<Person> knownPeople() const { return people(); }
    bool remembersPeople() const;
    const Calendar& calendar() const { return calendar_; }
    // The watch that moves `heard` while the player holds this meeting (none otherwise).
    const CurrentWordWatch* watch() const { return watch_.get(); }
    // How many times the transcript was grouped into turns.
    int pieceComputations() const { return memo_.computations(); }
    // A page of more lines and questions than this has its rows made on a worker, then put
    // into the list this many rows at a time, the event loop turning between two steps: a
    // long page holds the application no longer than a short one, and a quit is answered
    // meanwhile. Shorter ones are made at once.
    void setRowsPerStep(int rows) { rowsPerStep_ = std::max(1, rows); }
    static constexpr int defaultRowsPerStep = 500;
    // Rows are being made or put in place (the page is not `complete` meanwhile).
    bool building() const { return building_; }
    // How many builds of the rows this page has started on a worker, and the most that ran
    // at once: a page runs one build at a time, a newer need stopping the older one and
    // waiting for it to end.
    struct BuildCount {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
    };
    int buildsStarted() const { return buildsStarted_; }
    int mostBuildsAtOnce() const { return buildCount_->most.load(); }
    // A transcript this long, still in the meeting's file, is read and laid out while the
    // page shows without it: the heading stands where it will be, with a line saying it is
    // coming (`linesComing`). A shorter one comes before the next frame.
    static bool comesLater(const SavedMeeting& meeting, int rowsPerStep = defaultRowsPerStep) {
        return meeting.transcript.isEmpty() && meeting.linesOnDisk + meeting.questions.size() > rowsPerStep;
    }
    bool linesComing() const { return meeting_ && (comesLater(*meeting_, rowsPerStep_) || repairComing()); }
    // The shown meeting is being repaired, or was and its repaired lines are still being
    // read: what its record held before the repair is not its transcript.
    bool repairComing() const { return !live_ && meeting_ && repairComing_ == meeting_->id; }
    // The listen button: this meeting's recording from the start.
    Q_INVOKABLE void listen();
    // The keys of the `count` lines from the one keyed `first`, which the rows put at `at`
    // in the transcript (looked for when the transcript has changed since): the lines a
    // name given on a turn applies to, asked for when its popover opens.
    Q_INVOKABLE QStringList turnLines(int at, const QString& first, int count) const;

    // Toolbar.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void copyPage();
    Q_INVOKABLE void share();
    Q_INVOKABLE void togglePin();
    // Opens the save dialog on the proposed file name in the documents folder; the chosen
    // file gets the Markdown.
    Q_INVOKABLE void save();
    // Share found no program for mail: the Markdown goes to the clipboard instead.
    Q_INVOKABLE void copyInsteadOfShare();
    Q_INVOKABLE void dismissShareFailure();
    Q_INVOKABLE void deleteSound();
    Q_INVOKABLE void deleteMeeting();
    Q_INVOKABLE void dismissAlert();
    // Title, notes and questions.
    Q_INVOKABLE void rename(const QString& text);
    // A tick of the to-do drawn at `index` with `text`, shown done or not.
    Q_INVOKABLE void toggleTodo(int index, const QString& text, bool shownDone);
    Q_INVOKABLE void rewriteNotes();
    Q_INVOKABLE void copyLedger();
    Q_INVOKABLE void copyMissing();
    Q_INVOKABLE void openCard(const QString& questionId, int card);

    // The Markdown save, whole and atomic, on the process's file writer: once the file is
    // synced in its place its event goes out; a failure is logged and alerted then.
    void writeMarkdown(const QString& path);

signals:
    void inputsChanged();
    void widthsChanged();
    void completeChanged();
    void headerWarningChanged();
    void livePausedChanged();
    void meetingChanged();
    void metaTextChanged();
    void soundChanged();
    void copiedChanged();
    void alertChanged();
    void shareFailedChanged();
    // The view brings the row to the top of the list.
    void reveal(int row);
    // The live meeting shown here has ended and its finished page is shown whole: the page
    // starts again at its top, where the title and the summary are.
    void toTop();
    // Each time the sound state has been looked up on disk.
    void soundChecked();
    void heardSpeakerChanged();
    // The meeting's speakers, the remembered people or the editing changed.
    void speakersChanged();
    // Only when a chip changes: the strip rebuilds its chips (and any open popover).
    void attendeesChanged();

private:
    void rewire();
    void refresh();
    // Shows `now` (or nothing) as the page's meeting, and what follows from it.
    void show(std::optional<SavedMeeting> now);
    // The shown meeting's lines, which the library's list leaves in the file: read on a
    // worker, then shown unless the page has moved on meanwhile.
    void readLines(const QString& id);
    void updateMeta();
    void checkSound();
    // `reflow`: only the widths changed, so the rows shown stay as they are until the new
    // ones are made.
    void rebuildRows(bool reflow = false);
    void setWidths(const LineCuts::Widths& widths);
    // What the rows are made from, copied.
    PageBuild rowsBuild() const;
    // What the rows are made from besides the meeting: a page shown again with the same
    // meeting and the same of these keeps the rows it has (or is making), not making them
    // all over again.
    struct RowsInputs {
        QList<Person> known;
        QTimeZone zone;
        Qt::DayOfWeek firstWeekday = Qt::Sunday;
        bool live = false, notesOn = false, flow = false, editing = false, repairing = false;
        bool linesComing = false, linesAgain = false;
        QString headingNote;
        LineCuts::Widths widths;
        bool operator==(const RowsInputs&) const = default;
    };
    static RowsInputs inputsOf(const PageBuild& build);
    void keepPieces(const PageBuild& build, const PageBuild::Made& made);
    // A long page's rows: made on a worker, then put in place a step at a time.
    void buildLater(PageBuild build, bool reflow);
    // Starts the build waiting, once no worker of this page runs.
    void startPending();
    void stepRows(quint64 generation);
    void stopBuilding();
    // At the quit: every worker is told to stop and left to end with the process (each
    // holds its own copy of what it works on), and a long page's lines, rows and grouping are
    // left to the process's end, not freed a row at a time on the main thread.
    void endWorkers();
    // As the page goes: what it holds of its meeting (lines, rows, grouping, workers'
    // answers) is freed on a thread of its own.
    void letGoOfAll();
    void updateComplete();
    void updateWatch();
    void updateAttendees(const QVariantList& chips);
    void watchQuestion();
    void scheduleTick();
    void showAlert(const QString& text);
    QList<Person> people() const;
    QDateTime now() const { return clock_->now(); }

    QPointer<MeetingLibrary> library_;
    QPointer<MeetingModel> meetingModel_;
    QPointer<MainSelection> selection_;
    QPointer<RecordingPlayer> player_;
    QString meetingId_;
    bool live_ = false;
    QString warning_;
    QStringList ids_;
    bool running_ = false;

    Clock* clock_;
    Calendar calendar_;
    MainActions actions_;
    std::function<QList<Person>()> people_;
    std::optional<SpeakerEditing> editing_;
    UserDefaults* defaults_ = nullptr;
    QVariantList attendees_;
    // The open save dialog, closed with the page.
    QPointer<QFileDialog> saveDialog_;

    std::optional<SavedMeeting> meeting_;
    bool complete_ = true;
    // The live meeting shown here ended: its finished page goes to its top once shown whole.
    bool topPending_ = false;
    QString metaText_;
    std::function<bool(const QString&)> repairingOf_;
    // The meeting shown while a repair of it ran, until its page has taken the repaired lines.
    QString repairShown_;
    // The meeting whose lines a repair folds, until its page has read them.
    QString repairComing_;
    std::optional<RecordingState> sound_;
    QString soundKey_;
    quint64 soundGeneration_ = 0;
    quint64 linesGeneration_ = 0;
    // The lines shown are those shown before, kept while the file's are read again.
    bool linesAgain_ = false;
    // The library's revision the shown lines were read at.
    std::optional<quint64> linesRevision_;
    CopyConfirm* copy_;
    PlaybackFocus heard_;
    QString alert_;
    bool shareFailed_ = false;
    PageRows rows_;
    PiecesMemo memo_;
    // The meeting whose transcript the rows shown hold.
    QString rowsMeeting_;
    // What the rows shown, or being made, were made from besides the meeting.
    std::optional<RowsInputs> rowsInputs_;
    // Moves with each change of the shown meeting; the rows record the one they were made at.
    quint64 meetingSerial_ = 0;
    quint64 rowsSerial_ = 0;
    int rowsPerStep_ = defaultRowsPerStep;
    bool building_ = false;
    quint64 buildGeneration_ = 0;
    // Tells the worker of the build under way that its rows are no longer wanted.
    std::shared_ptr<std::atomic<bool>> buildStop_;
    // The workers not finished yet, each with what tells it to stop.
    QList<std::pair<QFuture<PageBuild::Made>, std::shared_ptr<std::atomic<bool>>>> workers_;
    // What each build whose answer is not taken yet was made from.
    QList<std::shared_ptr<PageBuild>> madeFrom_;
    // The newest build asked for while an older one's worker was still running.
    struct PendingBuild {
        PageBuild build;
        quint64 generation = 0;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    std::optional<PendingBuild> pendingBuild_;
    int buildsStarted_ = 0;
    std::shared_ptr<BuildCount> buildCount_ = std::make_shared<BuildCount>();
    QTimer stepTimer_;
    LineCuts::Widths widths_;
    // The rows shown cut a turn or line where its lines end: they are made again, once the
    // widths set together are all in, when the widths change.
    bool rowsCutByWidth_ = false;
    // The widths the rows shown (or being put in place) were made at.
    LineCuts::Widths rowsWidths_;
    QTimer reflowTimer_;
    // The first rows of a long transcript shown here, logged when asked for and when in place.
    QString openingLogged_;
    std::optional<QElapsedTimer> opening_;
    std::unique_ptr<CurrentWordWatch> watch_;
    QList<QMetaObject::Connection> links_;
    Clock::TimerId tickTimer_ = 0;
    Clock::TimerId revealTimer_ = 0;
    QString revealing_;
    bool revealAfterBuild_ = false;
};

}  // namespace velmo
