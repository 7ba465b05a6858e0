// The composed island in its states: idle, hovered idle and running, an answer with its
// trail, the chooser, the history and a question being typed; all reached through the
// live-meeting model on the fakes.
#include <QJsonArray>
#include <QJsonObject>

#include "Scene.h"
#include "SceneContext.h"
#include "island/IslandModel.h"
#include "island/IslandTypes.h"
#include "support/MeetingFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace root_scenes {

using namespace velmo::test;

const QUrl rootQml(QStringLiteral("qrc:/gallery/scenes/island/RootScene.qml"));

MeetingFixture& island(SceneContext& c) {
    registerIslandTypes();
    auto f = std::make_shared<MeetingFixture>();
    c.keep(f);
    auto* model = new IslandModel(f->model.get(), &f->clock, c.owner());
    c.properties().insert(QStringLiteral("island"), QVariant::fromValue<QObject*>(model));
    return *f;
}

void answered(MeetingFixture& f, const QString& question) {
    const QString before = f.model->current() ? f.model->current()->id : QString();
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
    waitUntil([&] {
        const auto b = f.model->current();
        return b && b->id != before && b->answerDone;
    });
}

void replies(MeetingFixture& f, const QString& answer) {
    QJsonObject one = card(QStringLiteral("deploy"), 1);
    one.insert("title", "deploy.sh");
    one.insert("path", "scripts/deploy.sh");
    f.server.on("POST", "/ask", reply({{"cards", QJsonArray{one}}, {"shown", true}, {"low_confidence", false}}));
    f.server.on("POST", "/answer", reply({{"answer", answer}, {"cited", QJsonArray{1}}}));
}

Scene root(const char* name, QSize size, std::function<void(SceneContext&)> setUp) {
    return Scene{QStringLiteral("island/") + QLatin1String(name), rootQml, size, std::move(setUp)};
}

const SceneRegistrar idle(root("root-idle", QSize(420, 90), [](SceneContext& c) { island(c); }));

const SceneRegistrar idleHovered(root("root-idle-hovered", QSize(420, 90), [](SceneContext& c) {
    island(c).model->setPillHover(true);
}));

const SceneRegistrar runningHovered(root("root-running-hovered", QSize(520, 90), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    f.startMeeting(MeetingMode::inPerson);
    f.model->setPillHover(true);
}));

// A question typed and put away, then the pointer rests on the idle pill as a meeting
// starts that every reply refuses for credit: the running bar, its warning and its
// controls outgrow the width the row keeps, and the row grows on both sides to hold them,
// the pill where it was.
const SceneRegistrar runningOutgrows(root("root-running-hovered-outgrows", QSize(760, 90), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    f.server.on("POST", sessionAudio, reply({{"text", ""}, {"fired", false}, {"error_kind", "credit"}}));
    MeetingFixture* fixture = &f;
    c.afterShow([fixture](QQuickItem*) {
        fixture->model->beginAsking();
        waitUntil([] { return false; }, 200);
        fixture->model->close();
        waitUntil([] { return false; }, 200);
        fixture->model->setPillHover(true);
        fixture->startMeeting(MeetingMode::inPerson);
        fixture->say(2000);
        fixture->settled();
        waitUntil([fixture] { return fixture->model->trouble().has_value(); });
    });
}));

const SceneRegistrar answerTrail(root("root-answer-trail", QSize(620, 320), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    f.engine.ready(f.server.port());
    replies(f, QStringLiteral("스크립트는 scripts/deploy.sh에 있어요 [1]"));
    answered(f, QStringLiteral("배포 스크립트 어디 있어요?"));
    replies(f, QStringLiteral("배포는 deploy.sh로 해요 (https://example.com/x) [1]"));
    answered(f, QStringLiteral("배포는 어떻게 해요?"));
}));

const SceneRegistrar chooser(root("root-chooser", QSize(620, 360), [](SceneContext& c) {
    island(c).model->toggle(MeetingShown::chooser());
}));

const SceneRegistrar history(root("root-history", QSize(620, 360), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    f.startMeeting(MeetingMode::inPerson);
    replies(f, QStringLiteral("배포는 deploy.sh로 해요 [1]"));
    answered(f, QStringLiteral("배포 스크립트 어디 있어요?"));
    answered(f, QStringLiteral("배포는 어떻게 해요?"));
    f.model->toggle(MeetingShown::history());
}));

const SceneRegistrar asking(root("root-asking", QSize(620, 90), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    f.model->beginAsking();
    f.model->setQuery(QStringLiteral("배포 언제 해요"));
}));

// A spoken question's answer in a remote meeting, a source's menu opened on it and the
// pointer gone onto the menu: past both collapse waits the card is still there, held by
// the open menu.
const SceneRegistrar answerMenuHeld(root("root-answer-menu-held", QSize(620, 340), [](SceneContext& c) {
    MeetingFixture& f = island(c);
    auto* model = c.properties().value(QStringLiteral("island")).value<IslandModel*>();
    f.startMeeting(MeetingMode::remote);
    replies(f, QStringLiteral("스크립트는 scripts/deploy.sh에 있어요 [1]"));
    f.model->lookUp(QStringLiteral("배포 스크립트 어디 있어요?"), MeetingBlock::Origin::spoken(std::nullopt), false);
    waitUntil([&] { return f.model->current() && f.model->current()->answerDone; });
    MeetingFixture* fixture = &f;
    c.afterShow([fixture, model](QQuickItem* root) {
        if (!SceneContext::openMenuOf(root, QStringLiteral("chip1"), QPointF(12.0, 20.0)))
            return;
        // What the panel reports: the pointer on the island, a popup open, the pointer on
        // the popup (outside the island's items).
        model->hover(true);
        model->setPopupOpen(true);
        model->hover(false);
        fixture->clock.advance(13000);
    });
}));

}  // namespace root_scenes
}  // namespace
}  // namespace velmo::gallery
