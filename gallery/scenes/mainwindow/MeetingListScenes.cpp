// The sidebar's meeting list over a temporary folder of meetings written through the real
// library, at the fixture's clock.
#include "Scene.h"
#include "SceneContext.h"
#include "mainwindow/MainWindowTypes.h"
#include "mainwindow/MeetingListModel.h"
#include "support/PageFixture.h"

namespace velmo::gallery {
namespace {

using test::PageFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/MeetingListScene.qml"));

Scene list(const char* name, std::function<void(PageFixture&, MainSelection&, MeetingListModel&)> then) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, QSize(280, 640),
                 [then](SceneContext& c) {
                     registerMainWindowTypes();
                     auto fixture = c.keep(std::make_shared<PageFixture>(c.folder()));
                     PageFixture& f = *fixture;
                     const char* titles[] = {"주간 제품 회의", "디자인 리뷰", "채용 면접", "분기 계획", "예산 검토", "고객 인터뷰"};
                     const double hoursAgo[] = {2, 26, 24 * 9, 24 * 40, 24 * 80, 24 * 420};
                     for (int i = 0; i < 6; ++i) {
                         SavedMeeting m = f.base(hoursAgo[i]);
                         m.title = QString::fromUtf8(titles[i]);
                         m.summary = {QStringLiteral("다음 주까지 초안을 공유하기로 했어요.")};
                         if (i == 0)
                             m.ledger = {PageFixture::entry("commitment", "초안 공유")};
                         f.library->put(m);
                     }
                     auto* defaults = new UserDefaults(c.folder() + QStringLiteral("/defaults.json"), c.owner());
                     auto* selection = new MainSelection(c.owner());
                     auto* model = new MeetingListModel(f.library.get(), selection, defaults, &f.clock, c.owner());
                     if (then)
                         then(f, *selection, *model);
                     c.properties().insert(QStringLiteral("list"), QVariant::fromValue(model));
                     c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(selection));
                 }};
}

const SceneRegistrar groups(list("list-groups", {}));
const SceneRegistrar searchNone(list("list-search-none", [](PageFixture&, MainSelection& s, MeetingListModel&) {
    s.setQuery(QStringLiteral("없는 회의"));
}));
const SceneRegistrar pinned(list("list-pinned", [](PageFixture& f, MainSelection&, MeetingListModel& m) {
    m.togglePin(f.library->meetings().at(4).id);
}));
const SceneRegistrar stopped(list("list-stopped", [](PageFixture&, MainSelection&, MeetingListModel& m) {
    m.setStopped(QStringLiteral("마이크를 열 수 없어요. 다른 앱이 쓰고 있는지 확인해 주세요."));
}));

}  // namespace
}  // namespace velmo::gallery
