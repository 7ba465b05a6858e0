#pragma once
// The history list's choices for one question block: its status line, its chip and the
// time it was asked, and the list's header and height.
#include <QDateTime>
#include <QString>

#include "meeting/MeetingBlock.h"

namespace velmo::history {

// "찾는 중" while the search runs; then the index keeper's wait, the missing source, the
// first card's label, or "찾은 곳이 없어요".
QString statusLine(const MeetingBlock& block);
// The chip of a found question the island could not answer from ("준비 중", "연결 전",
// "못 찾았어요"); empty when the row has none.
QString chip(const MeetingBlock& block);
// The hour and minute in Korean, with the day period: "오후 2:05" (local time).
QString timeText(const QDateTime& at);
// "이번 회의 · 질문 3개".
QString header(int blockCount);
// The list is as tall as its rows, up to 340; beyond that it scrolls.
inline double listHeight(double rowsHeight) { return rowsHeight < 340 ? rowsHeight : 340; }
// Whether rows lie past the list's lower or upper edge, scrolled `scrolled` down from its
// first row in a list `viewHeight` tall over rows `rowsHeight` tall: the list then fades
// out at that edge. Less than a pixel out of view counts as in view.
inline bool moreBelow(double scrolled, double viewHeight, double rowsHeight) {
    return rowsHeight - (scrolled + viewHeight) >= 1;
}
inline bool moreAbove(double scrolled) { return scrolled >= 1; }
// The symbol standing for a question without a known asker.
QString originSymbol(const MeetingBlock::Origin& origin);

}  // namespace velmo::history
