#pragma once
// A two-hour saved meeting of `words` timed words (about 15,000 by default) in lines of 6
// to 15 words, four voices taking turns, for the page's benchmark and its loose-bound test.
#include <QRandomGenerator>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>

#include "archive/store/MeetingLibrary.h"

namespace velmo::bench {

inline SavedMeeting longMeeting(MeetingLibrary& library, int words = 15000) {
    static const QStringList vocabulary{"배포는", "목요일", "오후에", "스테이징", "서버", "먼저", "확인하고", "고객",
                                        "피드백을", "정리해서", "다음", "주까지", "견적서를", "보내기로", "했어요",
                                        "API", "문서", "업데이트", "일정이", "조금", "밀릴", "것", "같아요", "네"};
    QRandomGenerator rng(7);
    SavedMeeting m;
    m.start = QDateTime(QDate(2026, 3, 2), QTime(1, 0), QTimeZone::utc());
    m.id = library.newId(m.start, QTimeZone("Asia/Seoul"));
    m.end = m.start.addSecs(2 * 3600);
    m.mode = QStringLiteral("remote");
    m.notes = SavedMeeting::Notes::done;
    m.title = QStringLiteral("두 시간 회의");
    m.recording = SavedMeeting::Recording::kept;
    m.recordingSeconds = 2 * 3600;
    const qint64 step = qint64(2 * 3600 * 1000) / words;
    int n = 0;
    int voice = 0;
    qint64 at = 0;
    while (n < words) {
        const int count = std::min(words - n, 6 + int(rng.bounded(10)));
        TranscriptLine l;
        l.key = QStringLiteral("e0:%1").arg(m.transcript.size() + 1);
        l.at = m.start.addMSecs(at);
        l.audioAt = at;
        if (rng.bounded(3) == 0)
            voice = (voice + 1) % 4;
        l.voice = QStringLiteral("화자 %1").arg(voice + 1);
        QStringList text;
        QList<SpokenWord> spoken;
        for (int i = 0; i < count; ++i) {
            const QString w = vocabulary.at(rng.bounded(int(vocabulary.size())));
            text.append(w);
            spoken.append(SpokenWord{w, at, at + step - 20});
            at += step;
        }
        l.text = text.join(QLatin1Char(' '));
        l.words = spoken;
        m.transcript.append(l);
        n += count;
    }
    library.put(m);
    // On the disk before the caller reads or writes beside it.
    library.finishWrites(60'000);
    return m;
}

// A saved meeting of `lines` lines without word timings (what a meeting pasted together by
// hand holds), for timing the opening of very long pages: lines of 6 to 15 words two
// seconds apart, four voices taking turns of one to five lines, every 50th line a question
// (every other one answered), and every 200th line given a name of its own. With `oneVoice`,
// one speaker says it all, unnamed: a single turn (a lecture, a talk read aloud).
// With `recorded`, its recording is kept beside it (the caller writes the file), as in a
// meeting Velmo recorded.
inline SavedMeeting manyLines(MeetingLibrary& library, int lines, bool oneVoice = false, bool recorded = false) {
    static const QStringList vocabulary{"배포는", "목요일", "오후에", "스테이징", "서버", "먼저", "확인하고", "고객",
                                        "피드백을", "정리해서", "다음", "주까지", "견적서를", "보내기로", "했어요",
                                        "API", "문서", "업데이트", "일정이", "조금", "밀릴", "것", "같아요", "네"};
    QRandomGenerator rng(11);
    SavedMeeting m;
    m.start = QDateTime(QDate(2026, 3, 3), QTime(1, 0), QTimeZone::utc());
    m.id = library.newId(m.start, QTimeZone("Asia/Seoul"));
    m.end = m.start.addSecs(qint64(lines) * 2);
    m.mode = QStringLiteral("inperson");
    m.notes = SavedMeeting::Notes::done;
    m.title = QStringLiteral("아주 긴 회의");
    if (recorded) {
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = double(lines) * 2;
    }
    m.transcript.reserve(lines);
    int voice = 0;
    int turnLeft = 0;
    for (int i = 0; i < lines; ++i) {
        if (turnLeft == 0 && !oneVoice) {
            voice = (voice + 1 + int(rng.bounded(3))) % 4;
            turnLeft = 1 + int(rng.bounded(5));
        }
        turnLeft = std::max(0, turnLeft - 1);
        TranscriptLine l;
        l.key = QStringLiteral("e0:%1").arg(i + 1);
        l.at = m.start.addSecs(qint64(i) * 2);
        l.audioAt = qint64(i) * 2000;
        l.voice = QStringLiteral("화자 %1").arg(voice + 1);
        QStringList text;
        const int count = 6 + int(rng.bounded(10));
        for (int w = 0; w < count; ++w)
            text.append(vocabulary.at(rng.bounded(int(vocabulary.size()))));
        l.text = text.join(QLatin1Char(' '));
        if (i % 200 == 199 && !oneVoice)
            l.name = QStringLiteral("손님 %1").arg(i / 200 % 7 + 1);
        if (i % 50 == 49) {
            l.text += QStringLiteral(" %1번 질문인가요?").arg(i + 1);
            l.question = true;
            SavedQuestion q;
            q.id = QStringLiteral("q%1").arg(i + 1);
            q.question = l.text;
            q.at = l.at;
            if (i % 100 == 99)
                q.answer = QStringLiteral("네, %1번 답이에요.").arg(i + 1);
            else
                q.unanswered = true;
            m.questions.append(q);
        }
        m.transcript.append(l);
    }
    library.put(m);
    // On the disk before the caller reads or writes beside it.
    library.finishWrites(60'000);
    return m;
}

}  // namespace velmo::bench
