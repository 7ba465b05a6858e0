// The collected pages over a folder of finished meetings written through the real library.
#include "Scene.h"
#include "SceneContext.h"
#include "mainwindow/CollectedPage.h"
#include "mainwindow/MainWindowTypes.h"
#include "support/PageFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace collected_scenes {

using test::PageFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/CollectedScene.qml"));

// Builds a question marked unanswered, timed from the meeting's start: minute 12 gives start + 720
// seconds. It reads m.start, so the start must be set before this is called.
SavedQuestion open(const SavedMeeting& m, const char* id, const char* text, int minute) {
    SavedQuestion q;
    q.id = QString::fromLatin1(id);
    q.question = QString::fromUtf8(text);
    q.asker = QStringLiteral("them");
    q.at = m.start.addSecs(minute * 60);
    q.unanswered = true;
    return q;
}

void putMeetings(PageFixture& f) {
    // The argument counts hours back from the fixture's clock, so this meeting is 3 hours old and
    // the next, at 24 * 6 = 144 hours, is six days old.
    SavedMeeting a = f.base(3);
    a.title = QStringLiteral("주간 제품 회의");
    a.ledger = {PageFixture::entry("commitment", "온보딩 화면 초안 공유", QStringLiteral("민지"), QStringLiteral("금요일")),
                PageFixture::entry("decision", "가격 페이지는 다음 달에 공개해요"),
                PageFixture::entry("commitment", "설문 결과 정리", QStringLiteral("me")),
                PageFixture::entry("commitment", "회의록 공유", std::nullopt, std::nullopt, true)};
    a.questions = {open(a, "q1", "지난 분기 전환율이 얼마였죠?", 5), open(a, "q2", "결제 실패 알림은 누가 받나요?", 12)};
    // Put comes last, once the title, ledger and questions are all filled in.
    f.library->put(a);
    SavedMeeting b = f.base(24 * 6);
    b.title = QStringLiteral("디자인 리뷰");
    b.ledger = {PageFixture::entry("commitment", "아이콘 세트 정리", QStringLiteral("준호"), QStringLiteral("다음 주")),
                PageFixture::entry("decision", "어두운 화면은 이번 버전에서 빼요"),
                PageFixture::entry("decision", "버튼 모서리는 8로 맞춰요"),
                PageFixture::entry("commitment", "색 대비 점검", std::nullopt, std::nullopt, true)};
    b.questions = {open(b, "q3", "접근성 기준 문서는 어디에 있나요?", 20)};
    f.library->put(b);
}

// The setup captures its arguments by value because it runs after this function has returned.
Scene collected(const char* name, SideView view, bool meetings, std::function<void(CollectedPage&)> then) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, QSize(760, 640),
                 [view, meetings, then](SceneContext& c) {
                     registerMainWindowTypes();
                     // The page below takes raw pointers to this fixture's library and clock, so
                     // the context keeps the fixture alive past the end of the setup.
                     auto fixture = c.keep(std::make_shared<PageFixture>(c.folder()));
                     // The meetings go in before the page is built over the library, so no scene
                     // depends on the page noticing a later put.
                     if (meetings)
                         putMeetings(*fixture);
                     auto* selection = new MainSelection(c.owner());
                     auto* page = new CollectedPage(view, fixture->library.get(), selection, &fixture->clock, c.owner());
                     // Scenes that pass {} give an empty function, and calling one would throw
                     // std::bad_function_call.
                     if (then)
                         then(*page);
                     // Handed over after the scene's own step, so QML first sees the page already
                     // in its final state.
                     c.properties().insert(QStringLiteral("page"), QVariant::fromValue(page));
                 }};
}

const SceneRegistrar todos(collected("collected-todos", SideView::todos, true, {}));
const SceneRegistrar done(collected("collected-done", SideView::todos, true, [](CollectedPage& p) { p.setShowDone(true); }));
const SceneRegistrar decisions(collected("collected-decisions", SideView::decisions, true, {}));
const SceneRegistrar copied(collected("collected-questions-copied", SideView::questions, true,
                                      [](CollectedPage& p) { p.copyQuestions(); }));
// Skips putMeetings, so the to-do view is built without the two sample meetings.
const SceneRegistrar empty(collected("collected-empty", SideView::todos, false, {}));

}  // namespace collected_scenes
}  // namespace
}  // namespace velmo::gallery
