#pragma once
// Made-up meeting speech for the archive benchmarks: sentences of common Korean meeting
// words, and the word timings a transcript line carries for them.
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include "archive/records/SpokenWord.h"

namespace velmo::bench {

// `words` words picked at random; the words themselves also in `out` when given.
inline QString sentence(QRandomGenerator& rng, int words, QList<QString>* out) {
    static const QStringList vocabulary{"배포는", "목요일", "오후에", "스테이징", "서버", "먼저", "확인하고", "고객",
                                        "피드백을", "정리해서", "다음", "주까지", "견적서를", "보내기로", "했어요",
                                        "API", "문서", "업데이트", "일정이", "조금", "밀릴", "것", "같아요", "네"};
    QStringList picked;
    for (int i = 0; i < words; ++i)
        picked.append(vocabulary.at(rng.bounded(int(vocabulary.size()))));
    if (out)
        *out = picked;
    return picked.join(' ');
}

// The words spoken one after another from `fromMs`: 380 ms each, a new one every 420 ms.
inline QList<SpokenWord> spokenFrom(const QList<QString>& words, qint64 fromMs) {
    QList<SpokenWord> out;
    qint64 t = fromMs;
    for (const QString& w : words) {
        out.append(SpokenWord{w, t, t + 380});
        t += 420;
    }
    return out;
}

}  // namespace velmo::bench
