#pragma once
// The meetings every main-window scene lists: six finished meetings from two hours to
// more than a year ago, written through the real library of a page fixture.
#include "support/PageFixture.h"

namespace velmo::gallery {

inline void putSceneMeetings(test::PageFixture& f) {
    const char* titles[] = {"주간 제품 회의", "디자인 리뷰", "채용 면접", "분기 계획", "예산 검토", "고객 인터뷰"};
    const double hoursAgo[] = {2, 26, 24 * 9, 24 * 40, 24 * 80, 24 * 420};
    for (int i = 0; i < 6; ++i) {
        SavedMeeting m = f.base(hoursAgo[i]);
        m.title = QString::fromUtf8(titles[i]);
        m.summary = {QStringLiteral("다음 주까지 초안을 공유하기로 했어요.")};
        if (i == 0)
            m.ledger = {test::PageFixture::entry("commitment", "초안 공유")};
        f.library->put(m);
    }
}

}  // namespace velmo::gallery
