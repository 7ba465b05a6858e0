// The transcript section of a saved page and its player capsule, over a temporary folder
// of meetings written through the real library, with the real player on a fake sink. The
// page is scrolled to the transcript.
#include "Scene.h"
#include "SceneContext.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/PlaybackFixtures.h"
#include "meetingpage/TranscriptFixtures.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace transcript_scenes {

using test::PageFixture;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/meetingpage/TranscriptScene.qml"));

struct Rig {
    std::shared_ptr<PageFixture> fixture;
    std::shared_ptr<RecordingPlayer> player;
};

Scene transcript(const char* name, bool voices, std::function<void(MeetingPageModel&, RecordingPlayer&, const QString&)> then,
                 QString hover = {}) {
    return Scene{QStringLiteral("meetingpage/") + QString::fromLatin1(name), qml, QSize(900, 640),
                 [voices, then, hover](SceneContext& c) {
                     registerMeetingPageTypes();
                     auto fixture = std::make_shared<PageFixture>(c.folder());
                     auto player = std::make_shared<RecordingPlayer>(&fixture->clock, [] {
                         return std::make_unique<test::FakeSink>();
                     });
                     const SavedMeeting m = test::transcriptMeeting(*fixture, voices);
                     auto* page = c.keep(std::make_shared<MeetingPageModel>());
                     c.keep(fixture);
                     c.keep(player);
                     page->setClock(&fixture->clock);
                     page->setCalendar(PageFixture::calendar());
                     page->setLibrary(fixture->library.get());
                     page->setPlayer(player.get());
                     page->setMeetingId(m.id);
                     test::waitUntil([&] { return page->soundStateName() == QStringLiteral("available"); });
                     if (then)
                         then(*page, *player, m.id);
                     c.properties().insert(QStringLiteral("page"), QVariant::fromValue(page));
                     c.properties().insert(QStringLiteral("hoverWord"), hover);
                 }};
}

void playFrom(MeetingPageModel& page, RecordingPlayer& player, qint64 ms) {
    if (const auto p = page.playback())
        p->play(ms);
    test::waitUntil([&] { return player.loaded(); });
}

const SceneRegistrar turns(transcript("transcript-turns", true, {}));
const SceneRegistrar plain(transcript("transcript-plain", false, {}));
const SceneRegistrar listen(transcript("capsule-listen", true, {}));
const SceneRegistrar playing(transcript(
    "capsule-playing", true,
    [](MeetingPageModel& page, RecordingPlayer& player, const QString&) {
        playFrom(page, player, 3500);
        player.setRate(1.5f);
    },
    QStringLiteral("e0:3#0")));
const SceneRegistrar dimmed(transcript("capsule-dimmed", true, [](MeetingPageModel& page, RecordingPlayer&, const QString&) {
    page.setRunning(true);
}));
const SceneRegistrar unheard(transcript("unheard-span", true, {}, QStringLiteral("unheard")));

}  // namespace transcript_scenes
}  // namespace
}  // namespace velmo::gallery
