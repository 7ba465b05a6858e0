#pragma once
// Saved meetings whose transcripts show the views of the transcript section: speaker turns
// with timed words, a question with its answer, an unheard stretch and a line without a
// voice; or the same lines without voices (plain rows). Each has a kept recording (silence)
// of `seconds`.
#include "support/PageFixture.h"

namespace velmo::test {

inline TranscriptLine timedLine(const SavedMeeting& m, int n, const QString& text, std::optional<qint64> audioAt,
                                QList<qint64> starts, std::optional<QString> voice, bool question = false) {
    TranscriptLine l = PageFixture::line(m, n, text, question);
    l.audioAt = audioAt;
    l.voice = std::move(voice);
    if (!starts.isEmpty()) {
        QList<SpokenWord> words;
        for (qint64 s : starts)
            words.append(SpokenWord{QStringLiteral("w"), s, s + 300});
        l.words = words;
    }
    return l;
}

inline SavedMeeting transcriptMeeting(PageFixture& f, bool voices = true, double seconds = 5) {
    SavedMeeting m = f.base(5, 20);
    m.title = QStringLiteral("검색 품질 점검");
    m.recording = SavedMeeting::Recording::kept;
    m.recordingSeconds = seconds;
    auto v = [&](const QString& key) { return voices ? std::optional<QString>(key) : std::nullopt; };
    m.transcript = {
        timedLine(m, 1, QStringLiteral("안녕하세요 오늘은 검색 품질을 볼게요"), 0, {0, 600, 1100, 1700, 2300}, v("화자 1")),
        timedLine(m, 2, QStringLiteral("지표는 주간으로 봐요"), 3000, {3000, 3500, 4000}, v("화자 1")),
        timedLine(m, 3, QStringLiteral("색인은 얼마나 자주 새로 고쳐요?"), 187000, {187000, 187600, 188100, 188500, 189000},
                  v("화자 2"), true),
        timedLine(m, 4, QStringLiteral("네 알겠어요"), 192000, {}, std::nullopt),
    };
    m.unheard = QList<AudioSpan>{AudioSpan{190000, 191250}};
    SavedQuestion q = PageFixture::question(m, QStringLiteral("q-index"), QStringLiteral("색인은 얼마나 자주 새로 고쳐요?"), 3);
    q.answer = QStringLiteral("색인은 30분마다 확인하고 바뀐 문서만 다시 읽어요. [1]");
    m.questions = {q};
    f.putWritten(m);
    Wav::write(f.path(m.id + QStringLiteral(".caf")), std::vector<float>(size_t(seconds * 16000), 0.0f));
    return m;
}

}  // namespace velmo::test
