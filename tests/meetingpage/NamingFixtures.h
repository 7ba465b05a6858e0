#pragma once
// Speakers to name, for the naming popover's tests and scenes: a saved meeting of three
// voices (화자 1 speaks twice, apart; 화자 2 is named 미나) whose voice prints the vault
// holds, people remembered from an earlier meeting the way a finished meeting remembers
// them, and the meeting's page with its speaker editing built over the real meeting model
// and vault; with a kept recording and a player, the page shows its player capsule.
#include <QTimeZone>
#include <memory>

#include "audio/cutting/Wav.h"
#include "meetingpage/PlaybackFixtures.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/transcript/SpeakerEditing.h"
#include "support/MeetingFixture.h"
#include "support/PageFixture.h"

namespace velmo::test {

struct NamingFixture : MeetingFixture {
    SavedMeeting meeting;
    std::unique_ptr<RecordingPlayer> player;
    std::unique_ptr<MeetingPageModel> page;

    explicit NamingFixture(const QStringList& people = {QStringLiteral("지민"), QStringLiteral("Élodie"),
                                                        QStringLiteral("민준")}) {
        remember(people);
        meeting = savedMeeting();
    }

    static TranscriptLine said(const SavedMeeting& m, int n, const QString& text, const QString& voice) {
        TranscriptLine l = PageFixture::line(m, n, text);
        l.voice = voice;
        return l;
    }

    // People heard in an earlier meeting, in this order.
    void remember(const QStringList& names) {
        SavedMeeting past;
        past.id = QStringLiteral("20260210-100000");
        past.start = QDateTime(QDate(2026, 2, 10), QTime(1, 0), QTimeZone::utc());
        QList<MeetingPrint> prints;
        for (int i = 0; i < names.size(); ++i)
            prints.append(MeetingPrint{QStringLiteral("P%1").arg(i), QStringLiteral("mic"), {float(i + 1), 1.0f}, 5,
                                       std::nullopt});
        vault->keep(prints, past.id);
        for (int i = 0; i < names.size(); ++i)
            vault->remember(QStringLiteral("P%1").arg(i), names.at(i), std::nullopt, past);
    }

    SavedMeeting savedMeeting() {
        SavedMeeting m;
        m.start = clock.now().addSecs(-3 * 3600);
        m.id = library->newId(m.start, QTimeZone("Asia/Seoul"));
        m.end = m.start.addSecs(30 * 60);
        m.mode = QStringLiteral("remote");
        m.notes = SavedMeeting::Notes::done;
        m.title = QStringLiteral("주간 제품 회의");
        m.transcript = {said(m, 1, QStringLiteral("이번 주 배포 일정부터 볼게요"), QStringLiteral("화자 1")),
                        said(m, 2, QStringLiteral("스테이징은 목요일에 올려요"), QStringLiteral("화자 2")),
                        said(m, 3, QStringLiteral("좋아요 그럼 금요일에 배포해요 문서도 같이 볼게요"), QStringLiteral("화자 1")),
                        said(m, 4, QStringLiteral("네"), QStringLiteral("화자 3"))};
        m.voices = QList<VoiceEntry>{VoiceEntry{QStringLiteral("화자 2"), QStringLiteral("미나"), std::nullopt, std::nullopt}};
        putWritten(m);
        vault->keep({MeetingPrint{QStringLiteral("화자 1"), QStringLiteral("mic"), {1.0f, 0.0f}, 9, std::nullopt},
                     MeetingPrint{QStringLiteral("화자 2"), QStringLiteral("mic"), {0.0f, 1.0f}, 6, std::nullopt},
                     MeetingPrint{QStringLiteral("화자 3"), QStringLiteral("mic"), {0.7f, 0.7f}, 2, std::nullopt}},
                    m.id);
        return m;
    }

    // Keeps a recording of the meeting (seconds of silence, which play like one) and makes
    // the player its page plays it with, on a sink that plays nothing.
    void keepRecording(double seconds = 5) {
        meeting.recording = SavedMeeting::Recording::kept;
        meeting.recordingSeconds = seconds;
        putWritten(meeting);
        Wav::write(library->store().recordingPath(meeting.id), std::vector<float>(size_t(seconds * 16000), 0.0f));
        player = std::make_unique<RecordingPlayer>(&clock, [] { return std::make_unique<FakeSink>(); });
    }

    // The page of meeting `id`, where speakers can be named.
    MeetingPageModel& openPage(const QString& id, bool live = false) {
        page = std::make_unique<MeetingPageModel>();
        page->setClock(&clock);
        page->setCalendar(PageFixture::calendar());
        page->setDefaults(defaults.get());
        page->setLibrary(library.get());
        page->setMeetingModel(model.get());
        page->setLive(live);
        page->setMeetingId(id);
        page->setEditing(speakerEditingFor(model.get(), vault.get(), id));
        if (player)
            page->setPlayer(player.get());
        return *page;
    }

    const Person* personNamed(const QString& name) const {
        for (const Person& p : vault->people())
            if (p.name == name)
                return &p;
        return nullptr;
    }
};

}  // namespace velmo::test
