// The meeting page over a temporary folder of meetings written through the real library
// (saved pages), or on a live meeting run by the real meeting model over the fake engine.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>

#include "Scene.h"
#include "archive/store/MeetingLibrary.h"
#include "SceneContext.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "platform/UrlOpener.h"
#include "support/MeetingFixture.h"
#include "support/PageFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace meeting_page_scenes {

using test::PageFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/meetingpage/MeetingPageScene.qml"));
const QSize pageSize(900, 860);

// A saved page of the meeting `make` writes, after `then` has acted on it; with a
// `dialog`, the scene's state is that dialog of the page open.
Scene saved(const char* name, std::function<SavedMeeting(PageFixture&)> make,
            std::function<void(MeetingPageModel&)> then = {}, QSize size = pageSize, const char* dialog = nullptr) {
    return Scene{QStringLiteral("meetingpage/") + QString::fromLatin1(name), qml, size,
                 [name = QString::fromLatin1(name), make, then, dialog](SceneContext& c) {
                     registerMeetingPageTypes();
                     // The page goes before the meetings it shows (kept things go in order).
                     auto fixture = std::make_shared<PageFixture>(c.folder());
                     auto* f = fixture.get();
                     // A neighbour on each side, as the list would hold them.
                     f->otherKinds();
                     const SavedMeeting m = make(*f);
                     auto* selection = new MainSelection(c.owner());
                     auto* page = c.keep(std::make_shared<MeetingPageModel>());
                     c.keep(fixture);
                     page->setClock(&f->clock);
                     page->setCalendar(PageFixture::calendar());
                     page->setLibrary(f->library.get());
                     page->setSelection(selection);
                     QStringList ids;
                     for (const SavedMeeting& x : f->library->meetings())
                         ids.append(x.id);
                     page->setIds(ids);
                     selection->setId(m.id);
                     page->setMeetingId(m.id);
                     if (then)
                         then(*page);
                     if (dialog) {
                         auto root = std::make_shared<QPointer<QQuickItem>>();
                         c.afterShow([root](QQuickItem* r) { *root = r; });
                         c.readyWhen([root, dialog = QString::fromLatin1(dialog)] {
                             QObject* d = *root ? (*root)->findChild<QObject*>(dialog) : nullptr;
                             return d && d->property("opened").toBool();
                         });
                     }
                     c.properties().insert(QStringLiteral("page"), QVariant::fromValue(page));
                     c.properties().insert(QStringLiteral("variant"), name);
                 }};
}

const SceneRegistrar notesDone(saved("saved-notes-done", [](PageFixture& f) { return f.notesDone(); }));
const SceneRegistrar notesWaiting(saved("notes-waiting", [](PageFixture& f) { return f.notesWaiting(); }));
const SceneRegistrar notesFailed(saved("notes-failed", [](PageFixture& f) { return f.notesFailed(); }));
const SceneRegistrar questions(saved("questions", [](PageFixture& f) { return f.questions(); }, {}, QSize(900, 1100)));
// Meetings kept without a line: a typed question only, or speech heard but not transcribed.
const SceneRegistrar questionOnly(saved("question-only", [](PageFixture& f) { return f.questionOnly(); }));
const SceneRegistrar unheardOnly(saved("unheard-only", [](PageFixture& f) { return f.unheardOnly(); }));
// A recorded meeting with lines whose first second the disk had no room for: the recording
// plays silence there, and the heading says why.
const SceneRegistrar lostSound(saved("lost-sound-recorded", [](PageFixture& f) {
    SavedMeeting m = f.withRecording();
    m.unheardReason = QStringLiteral("디스크 공간이 부족해 일부가 녹음되지 않았어요");
    f.library->put(m);
    return m;
}));
// Answers asked by voices: an unnamed one (its number in the dot) and a named one.
const SceneRegistrar askers(saved(
    "asker-line",
    [](PageFixture& f) {
        SavedMeeting m = f.questions();
        m.questions[0].voice = QStringLiteral("화자 2");
        m.questions[1].voice = QStringLiteral("화자 1");
        m.voices = QList<VoiceEntry>{VoiceEntry{QStringLiteral("화자 1"), QStringLiteral("서연"), std::nullopt, std::nullopt}};
        m.transcript.first().voice = QStringLiteral("화자 1");
        f.library->put(m);
        return m;
    },
    {}, QSize(900, 700)));
const SceneRegistrar ledgerCopied(saved("ledger-copied", [](PageFixture& f) { return f.notesDone(); },
                                        [](MeetingPageModel& p) { p.copyLedger(); }));
const SceneRegistrar titleEditing(saved("title-editing", [](PageFixture& f) { return f.notesDone(); }));
// A title stored far longer than the field takes (written before titles were capped, or
// by hand): the page shows it cut, its last character "…", and never lays out all of it.
const SceneRegistrar longStoredTitle(saved("long-stored-title", [](PageFixture& f) {
    SavedMeeting m = f.notesDone();
    QString title;
    while (title.size() < 100000)
        title += QStringLiteral("분기 계획과 다음 출시 일정 ");
    m.title = title.left(100000);
    f.library->put(m);
    return m;
}));
const SceneRegistrar deleteConfirm(saved("delete-confirm", [](PageFixture& f) { return f.notesDone(); }));

// The Markdown save into a place that takes no file: the notice, its title alone.
const SceneRegistrar saveFailed(saved(
    "save-failed", [](PageFixture& f) { return f.notesDone(); },
    [](MeetingPageModel& p) { p.writeMarkdown(QStringLiteral("/nonexistent-velmo-folder/회의.md")); }, pageSize,
    "alertDialog"));

// Share with no program for mail: the page says so and offers the text.
struct NoMailProgram {
    RecordingUrlOpener opener;
    NoMailProgram() { UrlOpener::install(&opener); }
    ~NoMailProgram() { UrlOpener::install(nullptr); }
};
const SceneRegistrar shareFailed(Scene{
    QStringLiteral("meetingpage/share-failed"), qml, pageSize, [](SceneContext& c) {
        c.keep(std::make_shared<NoMailProgram>());
        saved("share-failed", [](PageFixture& f) { return f.notesDone(); },
              [](MeetingPageModel& p) { p.share(); }, pageSize, "shareDialog")
            .setUp(c);
    }});

// A long meeting listed as the application lists it (its lines left in the file), its page
// shown; `renamed` waits until the page is whole, then renames the meeting, so that its
// lines are read and its rows made again.
void longPageListed(SceneContext& c, bool renamed) {
    registerMeetingPageTypes();
    auto fixture = std::make_shared<PageFixture>(c.folder());
    PageFixture& f = *fixture;
    SavedMeeting m = f.notesDone();
    const QList<TranscriptLine> some = m.transcript;
    m.transcript.clear();
    for (int i = 0; i < 60000; ++i) {
        TranscriptLine l = some.at(i % some.size());
        l.key = QStringLiteral("e0:%1").arg(i + 1);
        m.transcript.append(l);
    }
    f.library->put(m);
    auto listed = std::make_shared<MeetingLibrary>(MeetingStore(f.meetingsDir()), f.vault.get());
    while (!listed->isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The page goes before the meetings it shows (kept things go in order).
    auto* page = c.keep(std::make_shared<MeetingPageModel>());
    c.keep(listed);
    c.keep(fixture);
    auto* selection = new MainSelection(c.owner());
    page->setClock(&f.clock);
    page->setCalendar(PageFixture::calendar());
    page->setLibrary(listed.get());
    page->setSelection(selection);
    page->setIds({m.id});
    selection->setId(m.id);
    page->setMeetingId(m.id);
    if (renamed) {
        while (!page->complete() || !page->meeting() || page->meeting()->transcript.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        listed->edit(m.id, [](SavedMeeting& x) { x.title = QStringLiteral("주간 회의 (이름 바꿈)"); });
    }
    c.properties().insert(QStringLiteral("page"), QVariant::fromValue(page));
    c.properties().insert(QStringLiteral("variant"), QStringLiteral("transcript-coming"));
}

// While a long page's lines are read and its rows made, the page shows its header and
// summary, and says where the transcript will be that it is coming.
const SceneRegistrar transcriptComing(Scene{QStringLiteral("meetingpage/transcript-coming"), qml, pageSize,
                                            [](SceneContext& c) { longPageListed(c, false); }});

// The same page shown whole, then renamed: while its lines are read again and its rows made
// again, the lines shown stay, and the line saying the transcript is coming stands under its
// heading, above them.
const SceneRegistrar transcriptComingAgain(Scene{QStringLiteral("meetingpage/transcript-coming-again"), qml,
                                                 pageSize, [](SceneContext& c) { longPageListed(c, true); }});

// One voice speaking on and on, a question among its lines: one turn, its speaker shown
// once, its text flowing from one row of the page to the next as one paragraph's (no row
// ends on a short line), the question's tint joined across them.
const SceneRegistrar longTurn(saved(
    "long-turn",
    [](PageFixture& f) {
        SavedMeeting m = f.base(2, 50);
        m.title = QStringLiteral("신입 교육 강의");
        for (int i = 1; i <= 160; ++i) {
            TranscriptLine l = PageFixture::line(m, i, QStringLiteral("%1번째로 설명드릴 부분은 배포 전에 꼭 확인할 점이에요.").arg(i), i == 3);
            l.voice = QStringLiteral("화자 1");
            m.transcript.append(l);
        }
        f.library->put(m);
        return m;
    },
    {}, QSize(900, 1500)));

// A meeting whose file could not be written (as on a full disk): shown from memory, with
// the note in its header.
const SceneRegistrar notOnDisk(saved("not-on-disk", [](PageFixture& f) {
    SavedMeeting m = f.notesDone();
    // A folder in the file's place refuses every write, as a full disk would.
    QFile::remove(f.path(m.id + QStringLiteral(".json")));
    QDir().mkpath(f.path(m.id + QStringLiteral(".json")));
    m.summary.append(QStringLiteral("마지막 안건은 다음 회의로 넘겼어요."));
    f.library->put(m);
    return m;
}));

// A meeting that ended while no folder on its disk took it: kept only where a restart
// loses it, which its header says as the live meeting's did.
const SceneRegistrar keptForNow(saved("kept-for-now", [](PageFixture& f) {
    SavedMeeting m = f.notesDone();
    f.putKeptForNow(m);
    return m;
}));

// A meeting a crash cut off fifteen hours ago, while the launch repairs it (held here; a
// real repair lasts a moment): its start and kind without a length, and nothing written.
const SceneRegistrar repairing(saved(
    "repairing",
    [](PageFixture& f) {
        SavedMeeting m = f.base(15, 7, QStringLiteral("inperson"));
        m.title = QStringLiteral("주간 배포 점검");
        m.end.reset();
        m.notes = SavedMeeting::Notes::waiting;
        m.transcript = {PageFixture::line(m, 1, QStringLiteral("배포 일정부터 볼게요.")),
                        PageFixture::line(m, 10, QStringLiteral("다음 주 화요일이에요."))};
        m.questions = {PageFixture::question(m, QStringLiteral("q-cut"), QStringLiteral("배포는 언제예요?"), 2)};
        f.library->put(m);
        return m;
    },
    [](MeetingPageModel& p) { p.setRepairingOf([](const QString&) { return true; }); }));

// A meeting running on the fake engine for twelve and a half minutes: a remote one whose
// microphone went (the warning shows), or an in-person one paused (the line says so, the
// dot greys).
Scene liveScene(const QString& name, bool paused) {
    return Scene{QStringLiteral("meetingpage/") + name, qml, QSize(900, 480), [paused](SceneContext& c) {
        registerMeetingPageTypes();
        auto fixture = std::make_shared<test::MeetingFixture>();
        auto* fx = fixture.get();
        fx->startMeeting(paused ? MeetingMode::inPerson : MeetingMode::remote);
        if (paused)
            fx->model->togglePause();
        else
            fx->model->micChanged(false);
        fx->clock.advance(754'000);
        auto* page = c.keep(std::make_shared<MeetingPageModel>());
        c.keep(fixture);
        page->setClock(&fx->clock);
        page->setCalendar(PageFixture::calendar());
        page->setLibrary(fx->library.get());
        page->setMeetingModel(fx->model.get());
        page->setLive(true);
        const MeetingModel& m = *fx->model;
        page->setWarning(m.trouble().value_or(m.callNote().value_or(m.micNote().value_or(QString()))));
        if (const auto l = fx->model->live())
            page->setMeetingId(l->id);
        c.properties().insert(QStringLiteral("page"), QVariant::fromValue(page));
        c.properties().insert(QStringLiteral("variant"), QStringLiteral("live"));
    }};
}
const SceneRegistrar live(liveScene(QStringLiteral("live"), false));
const SceneRegistrar livePaused(liveScene(QStringLiteral("live-paused"), true));

}  // namespace meeting_page_scenes
}  // namespace
}  // namespace velmo::gallery
