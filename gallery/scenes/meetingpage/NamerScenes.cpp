// Naming speakers: the people strip and the naming popover over a saved meeting (three
// voices, people remembered from an earlier meeting in a temporary people folder), the
// same with a recording whose player capsule the popover keeps clear of, and over a
// meeting running on the fake engine whose voice the engine matched to a person.
#include <QJsonArray>

#include "Scene.h"
#include "SceneContext.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/NamingFixtures.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace namer_scenes {

using test::NamingFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/meetingpage/NamerScene.qml"));

Scene naming(const char* name, QVariantMap state, QSize size = QSize(900, 700), bool recorded = false,
             QStringList people = {}) {
    return Scene{QStringLiteral("meetingpage/") + QString::fromLatin1(name), qml, size, [state, recorded, people](SceneContext& c) {
                     registerMeetingPageTypes();
                     auto fixture = c.keep(people.isEmpty() ? std::make_shared<NamingFixture>()
                                                            : std::make_shared<NamingFixture>(people));
                     if (recorded)
                         fixture->keepRecording();
                     MeetingPageModel& page = fixture->openPage(fixture->meeting.id);
                     if (recorded)
                         c.readyWhen([&page] { return page.hasCapsule(); });
                     c.properties().insert(QStringLiteral("page"), QVariant::fromValue(&page));
                     for (auto it = state.cbegin(); it != state.cend(); ++it)
                         c.properties().insert(it.key(), it.value());
                 }};
}

const SceneRegistrar strip(naming("people-strip", {}, QSize(900, 360)));
const SceneRegistrar whole(naming("namer-whole", {{"chip", QStringLiteral("화자 1")}}));
const SceneRegistrar lineScope(naming("namer-line-scope", {{"turn", QStringLiteral("turn e0:1")}, {"lineOnly", true}}, QSize(900, 820)));
const SceneRegistrar matches(naming("namer-matches", {{"chip", QStringLiteral("화자 3")}, {"query", QStringLiteral("미")}}));
const SceneRegistrar menu(naming("person-menu",
                                 {{"chip", QStringLiteral("화자 1")}, {"person", QStringLiteral("지민")}, {"menu", true}}));
const SceneRegistrar renaming(naming("person-renaming", {{"chip", QStringLiteral("화자 1")},
                                                         {"person", QStringLiteral("지민")},
                                                         {"draft", QStringLiteral("지민 킴")}}));
// Remembered names that do not fit or look like markup: a long one ends in "…" inside its
// row, one holding an image tag shows as the text it is.
const QStringList oddPeople{QStringLiteral("지민"),
                            QStringLiteral("제품개발본부 플랫폼팀 수석 엔지니어 홍길동 (서울 사무소, 원격 근무 중)"),
                            QStringLiteral("<img src=face.png> 민")};
const SceneRegistrar oddNames(naming("namer-odd-names", {{"chip", QStringLiteral("화자 1")}}, QSize(900, 700), false,
                                     oddPeople));
// The image-tag name being renamed, the field emptied: the old name is its placeholder.
const SceneRegistrar oddRenaming(naming("person-renaming-placeholder",
                                        {{"chip", QStringLiteral("화자 1")},
                                         {"person", QStringLiteral("<img src=face.png> 민")},
                                         {"draft", QString()}},
                                        QSize(900, 700), false, oddPeople));
// A recorded meeting's page, not scrolled, its player capsule over the bottom: the popover
// of the second turn has no room below its name before the capsule, nor above it.
const SceneRegistrar besideCapsule(naming("namer-beside-capsule",
                                          {{"turn", QStringLiteral("turn e0:2")}, {"scrolls", false}},
                                          QSize(900, 640), true));

// A running meeting: the engine matched 화자 1's voice to 민준, who is listed first.
const SceneRegistrar live(Scene{
    QStringLiteral("meetingpage/namer-live"), qml, QSize(900, 640), [](SceneContext& c) {
        registerMeetingPageTypes();
        auto fixture = c.keep(std::make_shared<NamingFixture>());
        NamingFixture& f = *fixture;
        const QString near = f.personNamed(QStringLiteral("민준"))->id;
        f.server.on("POST", "/sessions/s1/audio",
                    test::heardReply(QStringLiteral("1"), QStringLiteral("오늘 안건은 세 가지예요"),
                                     {{"voice", QStringLiteral("화자 1")}}));
        f.server.on("POST", "/sessions/s1/voices",
                    test::reply({{"voices", QJsonArray{QJsonObject{{"voice", QStringLiteral("화자 1")},
                                                                   {"channel", QStringLiteral("mic")},
                                                                   {"vector", QJsonArray{0.6, 0.8}},
                                                                   {"seconds", 4.0},
                                                                   {"near", near}}}}}));
        f.server.on("POST", "/sessions/s1/names", test::reply({}));
        f.startMeeting(MeetingMode::remote);
        f.say();
        f.settled();
        test::waitUntil([&] { return !f.model->nearPeople().isEmpty(); });
        const QString id = f.model->live() ? f.model->live()->id : QString();
        MeetingPageModel& page = f.openPage(id, true);
        c.properties().insert(QStringLiteral("page"), QVariant::fromValue(&page));
        c.properties().insert(QStringLiteral("chip"), QStringLiteral("화자 1"));
    }});

}  // namespace namer_scenes
}  // namespace
}  // namespace velmo::gallery
