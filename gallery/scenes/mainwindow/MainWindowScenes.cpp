// The main window's content over a temporary folder of meetings written through the real
// library, at the fixture's clock, with its own user defaults.
#include "Scene.h"
#include "SceneContext.h"
#include "app/AppUpdate.h"
#include "app/ReadOnlyLaunch.h"
#include "app/ShellRules.h"
#include "design/TextScale.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MainWindowTypes.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "platform/UserDefaults.h"
#include "support/MeetingFixture.h"
#include "support/PageFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace main_window_scenes {

using test::PageFixture;
using K = OnboardingLeftover::Kind;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/MainWindowScene.qml"));

struct Setup {
    SceneContext& context;
    PageFixture& fixture;
    UserDefaults& defaults;
    MainSelection& selection;
    MainViewModel& main;
};

// Why a start is off in the live-meeting model: none, a launch whose data folder cannot be
// written, or a start that waits for the saved meetings to be repaired.
enum class StartOff { no, readOnly, waits };

Scene window(const char* name, QSize size, bool meetings, std::function<void(Setup&)> then = {},
             StartOff startOff = StartOff::no) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, size,
                 [name = QString::fromLatin1(name), meetings, then, startOff](SceneContext& c) {
                     registerMainWindowTypes();
                     auto fixture = c.keep(std::make_shared<PageFixture>(c.folder()));
                     PageFixture& f = *fixture;
                     if (meetings) {
                         f.notesDone();
                         const char* titles[] = {"디자인 리뷰", "채용 면접", "분기 계획", "예산 검토"};
                         const double hoursAgo[] = {26, 24 * 9, 24 * 40, 24 * 80};
                         for (int i = 0; i < 4; ++i) {
                             SavedMeeting m = f.base(hoursAgo[i]);
                             m.title = QString::fromUtf8(titles[i]);
                             m.summary = {QStringLiteral("다음 주까지 초안을 공유하기로 했어요.")};
                             f.library->put(m);
                         }
                     }
                     auto* defaults = new UserDefaults(c.folder() + QStringLiteral("/defaults.json"), c.owner());
                     TextScale::create(nullptr, nullptr)->follow(defaults);
                     auto* selection = new MainSelection(c.owner());
                     auto* player = new RecordingPlayer(&f.clock, {}, c.owner());
                     MeetingModel* meeting = nullptr;
                     if (startOff != StartOff::no) {
                         meeting = new MeetingModel(static_cast<EngineLink*>(nullptr), f.library.get(), nullptr,
                                                    &f.clock, defaults, {}, c.owner());
                         if (startOff == StartOff::readOnly)
                             meeting->setStartBlocker(ReadOnlyLaunch::startBlocker);
                         else
                             meeting->setStartWait(ShellRules::startWait);
                     }
                     auto* main = new MainViewModel(f.library.get(), meeting, selection, MainActions{}, nullptr, player,
                                                    defaults, &f.clock, c.owner());
                     Setup s{c, f, *defaults, *selection, *main};
                     if (then)
                         then(s);
                     c.properties().insert(QStringLiteral("main"), QVariant::fromValue(main));
                     c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(selection));
                     c.properties().insert(QStringLiteral("variant"), name);
                 }};
}

MainGuide tasks(QList<OnboardingLeftover> list) {
    MainGuide g;
    g.tasks = [list] { return list; };
    return g;
}

// The footer's inputs as the shell hands them over: the guide's tasks and the update
// state (here ready for 1.3), each through the main view's own setter.
void shellFooter(Setup& s) {
    s.main.setGuide(tasks({OnboardingLeftover::of(K::mic), OnboardingLeftover::of(K::connectNotion)}));
    auto* update = new AppUpdate(s.context.owner());
    update->show(QStringLiteral("1.3"));
    s.main.setUpdate(update);
}

const SceneRegistrar wide(window("wide", QSize(1200, 780), true));
const SceneRegistrar wideUpdate(window("wide-update", QSize(1200, 780), true, shellFooter));
// The data folder cannot be written: the meetings read, starting one off with the reason.
const SceneRegistrar wideReadOnly(window("wide-read-only", QSize(1200, 780), true, {}, StartOff::readOnly));
// A start asked for while the saved meetings are repaired after a crash: it waits, saying so.
const SceneRegistrar wideStartWaits(window("wide-start-waits", QSize(1200, 780), true, {}, StartOff::waits));
// A collected view chosen: its row holds the list's highlight.
const SceneRegistrar wideCollected(window("wide-collected", QSize(1200, 780), true, [](Setup& s) {
    s.selection.setView(SideView::todos);
}));
const SceneRegistrar compact(window("compact", QSize(700, 640), true, [](Setup& s) {
    s.main.setGuide(tasks({OnboardingLeftover::of(K::mic)}));
}));
const SceneRegistrar compactDropdown(window("compact-dropdown", QSize(700, 640), true, [](Setup& s) {
    s.main.setSize(QSizeF(700, 640));
    s.main.toggleList();
}));
// Below 760 wide the dropdown carries the sidebar's footer rows.
const SceneRegistrar compactDropdownFooter(window("compact-dropdown-footer", QSize(700, 640), true, [](Setup& s) {
    shellFooter(s);
    s.main.setSize(QSizeF(700, 640));
    s.main.toggleList();
}));
const SceneRegistrar compactDropdownCollected(window("compact-dropdown-collected", QSize(700, 640), true, [](Setup& s) {
    s.selection.setView(SideView::decisions);
    s.main.setSize(QSizeF(700, 640));
    s.main.toggleList();
}));
// A meeting with a title longer than the bar has room for, a task open: the title ends in
// "…", the chevron and the warning dot after it.
const SceneRegistrar compactLongTitle(window("compact-long-title", QSize(560, 640), true, [](Setup& s) {
    SavedMeeting m = s.fixture.notesDone();
    m.title = QStringLiteral("분기 계획과 채용 일정, 그리고 다음 분기 예산을 함께 본 아주 긴 회의, "
                             "디자인 검토와 출시 일정까지 이어서 정리한 회의");
    s.fixture.library->put(m);
    s.selection.setId(m.id);
    s.main.setGuide(tasks({OnboardingLeftover::of(K::mic)}));
}));
const SceneRegistrar sidebarHidden(window("sidebar-hidden", QSize(1200, 780), true, [](Setup& s) {
    s.defaults.set(MainViewModel::hiddenKey, true);
}));
const SceneRegistrar settingsModal(window("settings-modal", QSize(1200, 780), true, [](Setup& s) {
    s.selection.setSettings(SettingsPane::general);
}));
// The settings in the smallest window at the largest text size: the account header breaks
// its line between words only, and the connection cards' reasons read whole.
const SceneRegistrar settingsAccountSmall(window("settings-account-small-160", QSize(560, 480), true, [](Setup& s) {
    s.defaults.set(QStringLiteral("textScale"), 1.6);
    s.selection.setSettings(SettingsPane::account);
}));
const SceneRegistrar settingsConnectionsSmall(window("settings-connections-small-160", QSize(560, 480), true, [](Setup& s) {
    s.defaults.set(QStringLiteral("textScale"), 1.6);
    s.selection.setSettings(SettingsPane::connections);
}));
const SceneRegistrar signInModal(window("sign-in-modal", QSize(1200, 780), true, [](Setup& s) {
    s.selection.setSignIn(QStringLiteral("meeting"));
}));
const SceneRegistrar textSizeBadge(window("text-size-badge", QSize(1200, 780), true, [](Setup& s) {
    s.main.scaleKey(QStringLiteral("larger"));
}));
const SceneRegistrar empty(window("empty", QSize(1200, 780), false));
const SceneRegistrar emptyWithTasks(window("empty-with-tasks", QSize(1200, 780), false, [](Setup& s) {
    s.main.setGuide(tasks({OnboardingLeftover::notify({QStringLiteral("slack")}), OnboardingLeftover::of(K::mic),
                           OnboardingLeftover::of(K::connectNotion), OnboardingLeftover::of(K::signIn)}));
}));
// A build without an account server and no AI key stored: the key's task leads the list.
const SceneRegistrar emptyKeyTask(window("empty-key-task", QSize(1200, 780), false, [](Setup& s) {
    s.main.setGuide(tasks({OnboardingLeftover::of(K::aiKey), OnboardingLeftover::of(K::mic),
                           OnboardingLeftover::of(K::connectSource), OnboardingLeftover::of(K::callAudio)}));
}));
const SceneRegistrar emptyCopied(window("empty-copied", QSize(1200, 780), false));
// The smallest window with two tasks left, at each text size: the lines wrap between
// words, the hot keys wrap into rows, and the page scrolls rather than draw the reminder
// over the task card.
void smallEmpty(Setup& s, double textScale) {
    s.defaults.set(QStringLiteral("textScale"), textScale);
    s.main.setGuide(tasks({OnboardingLeftover::of(K::mic), OnboardingLeftover::of(K::signIn)}));
}
const SceneRegistrar emptySmall(window("empty-small", QSize(560, 480), false, [](Setup& s) { smallEmpty(s, 1.0); }));
const SceneRegistrar emptySmall130(window("empty-small-130", QSize(560, 480), false, [](Setup& s) { smallEmpty(s, 1.3); }));
const SceneRegistrar emptySmall160(window("empty-small-160", QSize(560, 480), false, [](Setup& s) { smallEmpty(s, 1.6); }));
// The same pages scrolled to their end: the task card, then the reminder below it.
const SceneRegistrar emptySmallEnd(window("empty-small-end", QSize(560, 480), false, [](Setup& s) { smallEmpty(s, 1.0); }));
const SceneRegistrar emptySmall130End(window("empty-small-130-end", QSize(560, 480), false,
                                             [](Setup& s) { smallEmpty(s, 1.3); }));
const SceneRegistrar emptySmall160End(window("empty-small-160-end", QSize(560, 480), false,
                                             [](Setup& s) { smallEmpty(s, 1.6); }));
// The data folder cannot be written and there is no meeting yet: the page's start is off
// too, as the bar's.
const SceneRegistrar emptyReadOnly(window("empty-read-only", QSize(560, 480), false, {}, StartOff::readOnly));

// A meeting running on the fake engine: the live meeting leads the list and its page, and
// the sidebar's start button is dimmed.
const SceneRegistrar wideRunning(Scene{
    QStringLiteral("mainwindow/wide-running"), qml, QSize(1200, 780), [](SceneContext& c) {
        registerMainWindowTypes();
        auto fixture = c.keep(std::make_shared<test::MeetingFixture>());
        test::MeetingFixture& f = *fixture;
        const char* titles[] = {"디자인 리뷰", "채용 면접", "분기 계획"};
        const double hoursAgo[] = {26, 24 * 9, 24 * 40};
        for (int i = 0; i < 3; ++i) {
            SavedMeeting m;
            m.start = f.clock.now().addSecs(qint64(-hoursAgo[i] * 3600));
            m.id = f.library->newId(m.start, QTimeZone("Asia/Seoul"));
            m.title = QString::fromUtf8(titles[i]);
            m.mode = QStringLiteral("remote");
            m.end = m.start.addSecs(1800);
            m.notes = SavedMeeting::Notes::done;
            m.summary = {QStringLiteral("다음 주까지 초안을 공유하기로 했어요.")};
            f.library->put(m);
        }
        f.startMeeting(MeetingMode::remote);
        auto* defaults = new UserDefaults(c.folder() + QStringLiteral("/defaults.json"), c.owner());
        TextScale::create(nullptr, nullptr)->follow(defaults);
        auto* selection = new MainSelection(c.owner());
        auto* player = new RecordingPlayer(&f.clock, {}, c.owner());
        auto* main = new MainViewModel(f.library.get(), f.model.get(), selection, MainActions{}, nullptr, player,
                                       defaults, &f.clock, c.owner());
        c.properties().insert(QStringLiteral("main"), QVariant::fromValue(main));
        c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(selection));
        c.properties().insert(QStringLiteral("variant"), QStringLiteral("wide-running"));
    }});

}  // namespace main_window_scenes
}  // namespace
}  // namespace velmo::gallery
