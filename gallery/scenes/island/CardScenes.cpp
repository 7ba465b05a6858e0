// The answer card in each of its states, reached through the live-meeting model with the
// fake engine server's scripted search and answer replies.
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>

#include "Scene.h"
#include "SceneContext.h"
#include "island/IslandTypes.h"
#include "platform/Clipboard.h"
#include "support/MeetingFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace card_scenes {

using namespace velmo::test;

const QUrl cardQml(QStringLiteral("qrc:/gallery/scenes/island/CardScene.qml"));

QJsonObject source(const QString& id, int chunk, const QString& kind, const QString& title, const QString& snippet,
                   const QString& url) {
    QJsonObject c = card(id, chunk);
    c.insert("kind", kind);
    c.insert("title", title);
    c.insert("snippet", snippet);
    c.insert("url", url);
    if (kind != QLatin1String("code")) {
        c.insert("source", kind);
        c.insert("path", kind + "/" + id);
    }
    return c;
}

QJsonArray threeSources() {
    return QJsonArray{
        source("deploy", 1, "code", "deploy.sh", "#!/bin/sh\nset -e\n\n./build.sh --release\nrsync -a dist/ prod:/srv/app",
               "https://github.com/acme/app/blob/main/deploy.sh"),
        source("guide", 2, "notion", "**배포** 가이드", "# 배포 가이드\n\n배포는 `deploy.sh`로 해요.\n금요일에는 하지 않아요.",
               "https://www.notion.so/acme/guide"),
        source("thread", 3, "slack", "#dev 배포 이야기", "민지: 오늘 배포 몇 시에 해요?\n준호: 네 시에 해요",
               "https://acme.slack.com/archives/C1/p1"),
    };
}

QJsonObject asked(const QJsonArray& cards, bool shown, bool low = false, const QString& errorKind = {}) {
    QJsonObject o{{"cards", cards}, {"shown", shown}, {"low_confidence", low}};
    if (!errorKind.isEmpty())
        o.insert("error_kind", errorKind);
    return o;
}

// The model on the fakes, handed to the scene as `meeting`.
MeetingFixture& stage(SceneContext& c, const QVariantMap& extra = {}) {
    registerIslandTypes();
    auto f = std::make_shared<MeetingFixture>();
    c.keep(f);
    c.properties().insert(QStringLiteral("meeting"), QVariant::fromValue<QObject*>(f->model.get()));
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        c.properties().insert(it.key(), it.value());
    return *f;
}

bool settledOn(MeetingFixture& f, const std::function<bool(const MeetingBlock&)>& done) {
    return waitUntil([&] {
        const auto b = f.model->current();
        return b && done(*b);
    });
}
bool answered(MeetingFixture& f) {
    return settledOn(f, [](const MeetingBlock& b) { return b.answerDone; });
}

const QString question = QStringLiteral("배포는 어떻게 해요?");
const QString answerText = QStringLiteral("배포는 deploy.sh로 해요 (https://example.com/x) [1]");

// A typed question with scripted replies, waited for until its work is over.
void typed(MeetingFixture& f, const QJsonObject& ask, std::optional<QJsonObject> answer, bool sample = false) {
    f.engine.ready(f.server.port());
    f.server.on("POST", "/ask", reply(ask));
    if (answer)
        f.server.on("POST", "/answer", reply(*answer));
    f.model->lookUp(question, MeetingBlock::Origin::typed(), sample);
    answered(f);
}

Scene card(const char* name, QSize size, std::function<void(SceneContext&)> setUp) {
    return Scene{QStringLiteral("island/") + QLatin1String(name), cardQml, size, std::move(setUp)};
}

const SceneRegistrar finding(card("card-finding", QSize(580, 160), [](SceneContext& c) {
    MeetingFixture& f = stage(c);  // the engine is still starting: the search waits
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
}));

const SceneRegistrar failed(card("card-failed", QSize(580, 160), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    f.engine.ready(f.server.port());
    f.server.on("POST", "/ask", reply({{"error", "boom"}}, 0, 500));
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
    settledOn(f, [](const MeetingBlock& b) { return b.phase.isFailed(); });
}));

const SceneRegistrar waitingSync(card("card-waiting-sync", QSize(580, 180), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    f.model->hasSource = [] { return std::optional<bool>(false); };
    f.model->firstSync = [] { return std::optional<QString>(QStringLiteral("GitHub 3/10")); };
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
}));

const SceneRegistrar noSourceFirst(card("card-no-source-first", QSize(580, 200), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    f.model->hasSource = [] { return std::optional<bool>(false); };
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
}));

const SceneRegistrar noCards(card("card-no-cards", QSize(580, 160), [](SceneContext& c) {
    typed(stage(c), asked({}, false), std::nullopt);
}));

const SceneRegistrar fallbackTrouble(card("card-fallback-trouble", QSize(580, 240), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), true, true, QStringLiteral("busy")), std::nullopt);
}));

const SceneRegistrar nearOnly(card("card-near", QSize(580, 220), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), false), std::nullopt);
}));

const SceneRegistrar noAnswerInMaterial(card("card-no-answer-in-material", QSize(580, 220), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), true),
          QJsonObject{{"answer", "찾은 자료에는 답이 없어요. 배포 시각은 적혀 있지 않아요."}, {"cited", QJsonArray{}}});
}));

const SceneRegistrar answer(card("card-answer", QSize(580, 220), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), true), QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
}));

// No compositor: no shadows, a one-pixel edge against a white window behind.
const SceneRegistrar answerFlat(card("card-answer-no-compositor", QSize(580, 220), [](SceneContext& c) {
    typed(stage(c, {{QStringLiteral("flat"), true}}), asked(threeSources(), true),
          QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
}));

const SceneRegistrar answerLarge(card("card-answer-large", QSize(820, 420), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    typed(f, asked(threeSources(), true), QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
    f.model->setPresenting(true);
}));

const SceneRegistrar writing(card("card-writing", QSize(580, 200), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    f.engine.ready(f.server.port());
    f.server.on("POST", "/ask", reply(asked(threeSources(), true)));
    // The answer takes its time: the card shows the one writing bar meanwhile.
    f.server.on("POST", "/answer", reply({{"answer", answerText}}, 4000));
    f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
    settledOn(f, [](const MeetingBlock& b) { return b.phase.isFound(); });
}));

const SceneRegistrar filesOnly(card("card-files-only", QSize(580, 200), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), true), QJsonObject{});
}));

const SceneRegistrar sample(card("card-sample", QSize(580, 240), [](SceneContext& c) {
    typed(stage(c), asked(threeSources(), true),
          QJsonObject{{"answer", "예시 팀은 **금요일**에는 배포하지 않아요 [2]"}, {"cited", QJsonArray{2}}}, true);
}));

// A spoken question in an in-person meeting gets the enlarge button.
const SceneRegistrar enlarge(card("card-enlarge", QSize(580, 260), [](SceneContext& c) {
    MeetingFixture& f = stage(c);
    f.startMeeting(MeetingMode::inPerson);
    // A question answered ahead of time, revealed as if just heard.
    auto rehearsed = []() -> QCoro::Task<std::optional<MeetingModel::Rehearsed>> {
        MeetingModel::Rehearsed r;
        for (const QJsonValue& v : threeSources())
            r.ask.cards.append(Card::fromEngine(v.toObject()));
        r.ask.shown = true;
        Answer a;
        a.answer = answerText;
        a.cited = QList<qint64>{1};
        r.answer = a;
        co_return r;
    };
    MeetingModel::Rehearsal rehearsal;
    rehearsal.question = question;
    rehearsal.result = std::make_shared<QCoro::Task<std::optional<MeetingModel::Rehearsed>>>(rehearsed());
    f.model->reveal(rehearsal);
    answered(f);
}));

const SceneRegistrar slackCopied(card("card-slack-copied", QSize(580, 260), [](SceneContext& c) {
    auto clipboard = std::make_shared<RecordingClipboard>();
    c.keep(clipboard);
    Clipboard::install(clipboard.get());
    MeetingFixture& f = stage(c, {{QStringLiteral("pressCopy"), true}});
    f.engine.ready(f.server.port());
    f.server.on("POST", "/ask", reply(asked(threeSources(), true)));
    f.server.on("POST", "/answer", reply({{"answer", answerText}, {"cited", QJsonArray{1}}}));
    f.model->fromSlack(QStringLiteral("#dev"), QStringLiteral("민지"), question);
    answered(f);
}));

const SceneRegistrar chipHovered(card("card-chip-hovered", QSize(580, 380), [](SceneContext& c) {
    typed(stage(c, {{QStringLiteral("hover"), QStringLiteral("guide")}}), asked(threeSources(), true),
          QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
}));

// On a display without a compositor: a source's menu open over the card, drawn without its
// shadow, like the glass beneath it.
const SceneRegistrar chipMenuFlat(card("card-chip-menu-no-compositor", QSize(580, 300), [](SceneContext& c) {
    typed(stage(c, {{QStringLiteral("flat"), true}}), asked(threeSources(), true),
          QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
    c.afterShow([](QQuickItem* root) {
        SceneContext::openMenuOf(root, QStringLiteral("chip1"), QPointF(24.0, 20.0));
    });
}));

// The menu in a window that ends a little below the card, as the island's does: with no
// room below the chip it opens beside it, over neither the chip nor the answer.
const SceneRegistrar chipMenuBeside(card("card-chip-menu-beside", QSize(580, 150), [](SceneContext& c) {
    typed(stage(c, {}), asked(threeSources(), true), QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
    c.afterShow([](QQuickItem* root) { SceneContext::openMenuOf(root, QStringLiteral("chip1"), QPointF()); });
}));

// The menu in a window too narrow for it beside the chip and too short for it below: cut to
// the room below the chip, its entries scrolling, over neither the chip nor the answer.
const SceneRegistrar chipMenuNoRoom(card("card-chip-menu-no-room", QSize(300, 150), [](SceneContext& c) {
    typed(stage(c, {}), asked(threeSources(), true), QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
    c.afterShow([](QQuickItem* root) { SceneContext::openMenuOf(root, QStringLiteral("chip1"), QPointF()); });
}));

// The same menu reaching past the card's lower edge, over a white window: where no glass
// lies beneath it its edge is the solid light grey of a hairline over white.
const SceneRegistrar chipMenuPastCardFlat(card("card-chip-menu-past-card-no-compositor", QSize(580, 340), [](SceneContext& c) {
    typed(stage(c, {{QStringLiteral("flat"), true}}), asked(threeSources(), true),
          QJsonObject{{"answer", answerText}, {"cited", QJsonArray{1}}});
    c.afterShow([](QQuickItem* root) {
        SceneContext::openMenuOf(root, QStringLiteral("chip1"), QPointF(180.0, 30.0));
    });
}));

}  // namespace card_scenes
}  // namespace
}  // namespace velmo::gallery
