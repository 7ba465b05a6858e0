/*
 * Turns a block's state into the short Korean texts and symbol names of the history. statusLine
 * and chip test their conditions in order and the first match wins, so moving a test changes what
 * a block in several states shows.
 */
#include "island/HistoryRules.h"

#include <QLocale>

#include "design/Kit.h"
#include "meeting/MeetingRules.h"

namespace velmo::history {

QString statusLine(const MeetingBlock& b) {
    if (b.phase.isFinding())
        return QStringLiteral("찾는 중");
    if (b.waitingSync)
        return QStringLiteral("동기화가 끝나면 찾아요");
    if (b.noSource)
        return QStringLiteral("연결하면 다시 찾아요");
    if (!b.cards.isEmpty()) {
        const Card& c = b.cards.first();
        return Kit::chipLabel(c.kind, c.path, c.title);
    }
    return QStringLiteral("찾은 곳이 없어요");
}

QString chip(const MeetingBlock& b) {
    if (!b.phase.isFound())
        return {};
    // An answer that says it has none does not count as answered, so such a block gets a chip even
    // with cards.
    if (b.shown && !b.cards.isEmpty() && !meeting::saysNoAnswer(b.answer))
        return {};
    if (b.waitingSync)
        return QStringLiteral("준비 중");
    if (b.noSource)
        return QStringLiteral("연결 전");
    return QStringLiteral("못 찾았어요");
}

// The locale is fixed to Korean whatever the system's is, and "a" makes the hours run to 12: 14:05
// reads "오후 2:05".
QString timeText(const QDateTime& at) {
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(at.toLocalTime().time(), QStringLiteral("a h:mm"));
}

QString header(int blockCount) {
    return QStringLiteral("이번 회의 · 질문 ") + QString::number(blockCount) + QStringLiteral("개");
}

QString originSymbol(const MeetingBlock::Origin& origin) {
    switch (origin.which) {
    case MeetingBlock::Origin::Case::voice: return QStringLiteral("waveform");
    case MeetingBlock::Origin::Case::slack: return QStringLiteral("number");
    case MeetingBlock::Origin::Case::typed: return QStringLiteral("keyboard");
    }
    return {};
}

}  // namespace velmo::history
