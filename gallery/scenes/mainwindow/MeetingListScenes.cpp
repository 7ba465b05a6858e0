// The sidebar's meeting list over a temporary folder of meetings written through the real
// library, at the fixture's clock.
#include <QFile>
#include <QFileInfo>

#include "Scene.h"
#include "SceneContext.h"
#include "mainwindow/MainWindowTypes.h"
#include "mainwindow/MeetingListModel.h"
#include "SceneMeetings.h"
#include "archive/store/KeepFolder.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace meeting_list_scenes {

using test::PageFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/MeetingListScene.qml"));

Scene list(const char* name, std::function<void(PageFixture&, MainSelection&, MeetingListModel&)> then,
           QString rowMenu = {}) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, QSize(280, 640),
                 [then, rowMenu](SceneContext& c) {
                     registerMainWindowTypes();
                     auto fixture = c.keep(std::make_shared<PageFixture>(c.folder()));
                     PageFixture& f = *fixture;
                     putSceneMeetings(f);
                     auto* defaults = new UserDefaults(c.folder() + QStringLiteral("/defaults.json"), c.owner());
                     auto* selection = new MainSelection(c.owner());
                     auto* model = new MeetingListModel(f.library.get(), selection, defaults, &f.clock, c.owner());
                     if (then)
                         then(f, *selection, *model);
                     c.properties().insert(QStringLiteral("list"), QVariant::fromValue(model));
                     c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(selection));
                     c.properties().insert(QStringLiteral("rowMenu"), rowMenu);
                 }};
}

const SceneRegistrar groups(list("list-groups", {}));
const SceneRegistrar searchNone(list("list-search-none", [](PageFixture&, MainSelection& s, MeetingListModel&) {
    s.setQuery(QStringLiteral("없는 회의"));
}));
const SceneRegistrar pinned(list("list-pinned", [](PageFixture& f, MainSelection&, MeetingListModel& m) {
    m.togglePin(f.library->meetings().at(4).id);
}));
// A row's context menu: its one item pins the meeting.
const SceneRegistrar rowMenu(list("list-row-menu", {}, QStringLiteral("디자인 리뷰")));
// A meeting running for twelve minutes, with two questions caught.
SavedMeeting putLive(PageFixture& f) {
    SavedMeeting live = f.base(0.2);
    live.end.reset();
    live.notes = SavedMeeting::Notes::waiting;
    live.title = QStringLiteral("신규 기능 회의");
    for (const char* id : {"q1", "q2"}) {
        SavedQuestion q;
        q.id = QString::fromLatin1(id);
        q.question = QStringLiteral("지난 분기 전환율이 얼마였죠?");
        q.at = live.start.addSecs(300);
        live.questions.append(q);
    }
    f.library->put(live);
    return live;
}
const SceneRegistrar liveWarning(list("list-live-warning", [](PageFixture& f, MainSelection&, MeetingListModel& m) {
    m.setLive(putLive(f).id, QStringLiteral("마이크 소리가 들리지 않아요"));
}));
// The same meeting paused: its row says so and its dot greys.
const SceneRegistrar livePaused(list("list-live-paused", [](PageFixture& f, MainSelection&, MeetingListModel& m) {
    m.setLive(putLive(f).id, std::nullopt, true);
}));
const SceneRegistrar stopped(list("list-stopped", [](PageFixture&, MainSelection&, MeetingListModel& m) {
    m.setStopped(QStringLiteral("마이크를 열 수 없어요. 다른 앱이 쓰고 있는지 확인해 주세요."));
}));

// The meeting that ended two hours ago, kept only where a restart loses it: its row says
// so in the warning colour.
const SceneRegistrar keptForNow(list("list-kept-for-now", [](PageFixture& f, MainSelection&, MeetingListModel&) {
    SavedMeeting m = f.library->meetings().at(0);
    m.summary = {QStringLiteral("마지막 안건은 다음 회의로 넘겼어요.")};
    f.putKeptForNow(m);
}));
// The launch after a restart took two meetings kept only for now: one of which no record
// was ever written, and one whose file holds its first part (its talk after that lost).
const SceneRegistrar lost(list("list-lost", [](PageFixture& f, MainSelection&, MeetingListModel&) {
    const SavedMeeting& listed = f.library->meetings().at(1);
    const QString unwritten = f.library->newId(f.clock.now().addSecs(-3 * 3600));
    for (const QString& mark : {f.library->store().keptForNowMarkPath(unwritten),
                                f.library->store().keptForNowMarkPath(listed.id),
                                f.library->store().linesForNowMarkPath(listed.id)}) {
        QFile file(mark);
        file.open(QIODevice::WriteOnly);
    }
    f.library->recoverUnfinished(180, f.clock.now());
}));

// The launch after a quit whose disk took neither the last change of one listed meeting
// (its record holds an earlier state) nor any of a meeting never written: no keep took
// them either, and the marks the quit left name both.
const SceneRegistrar changesNotKept(list("list-changes-not-kept", [](PageFixture& f, MainSelection&, MeetingListModel&) {
    const SavedMeeting& listed = f.library->meetings().at(1);
    const QString unwritten = f.library->newId(f.clock.now().addSecs(-3 * 3600));
    const QString keep = QFileInfo(f.meetingsDir()).absolutePath() + QStringLiteral("/state/kept");
    KeepFolder marks(keep);
    marks.markNotKept(listed.id, listed.revision.value + 1);
    marks.markNotKept(unwritten, 1);
    f.library->setKeep(keep);
    f.library->recoverUnfinished(180, f.clock.now());
}));

}  // namespace meeting_list_scenes
}  // namespace
}  // namespace velmo::gallery
