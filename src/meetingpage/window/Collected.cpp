/*
 * Groups ledger entries and open questions by the ended meeting that holds them. The list builders
 * go through ended(), which filters and sorts a copy, and then skip a meeting without a match.
 * count() takes a separate path over the caller's own list, so its conditions must stay in step
 * with those of the builders, or the number would differ from the length of the list it stands
 * for.
 */
#include "meetingpage/window/Collected.h"

#include <algorithm>

#include "meetingpage/window/QuestionLists.h"

namespace velmo {

QList<SavedMeeting> Collected::ended(const QList<SavedMeeting>& meetings) {
    QList<SavedMeeting> out;
    for (const SavedMeeting& m : meetings)
        if (m.end)
            out.append(m);
    // A stable sort is what keeps equal starts in input order; starts of 10, 30 and 20 come out as
    // 30, 20, 10.
    std::stable_sort(out.begin(), out.end(), [](const SavedMeeting& a, const SavedMeeting& b) { return a.start > b.start; });
    return out;
}

QList<Collected::Entries> Collected::entries(const QList<SavedMeeting>& meetings,
                                             const std::function<bool(const LedgerEntry&)>& keep) {
    QList<Entries> out;
    for (const SavedMeeting& m : ended(meetings)) {
        QList<int> at;
        // Positions are collected rather than entries, and they index the ledger of the meeting
        // copied beside them: if entries 0 and 3 pass, the group holds {0, 3}.
        for (int i = 0; i < m.ledger.size(); ++i)
            if (keep(m.ledger.at(i)))
                at.append(i);
        if (!at.isEmpty())
            out.append(Entries{m, at});
    }
    return out;
}

QList<Collected::Entries> Collected::todos(const QList<SavedMeeting>& meetings, bool done) {
    return entries(meetings, [done](const LedgerEntry& e) { return e.kind == QLatin1String("commitment") && e.done == done; });
}

QList<Collected::Entries> Collected::decisions(const QList<SavedMeeting>& meetings) {
    return entries(meetings, [](const LedgerEntry& e) { return e.kind == QLatin1String("decision"); });
}

QList<Collected::Questions> Collected::questions(const QList<SavedMeeting>& meetings) {
    QList<Questions> out;
    for (const SavedMeeting& m : ended(meetings)) {
        const QList<SavedQuestion> open = QuestionLists::missing(m.questions);
        if (!open.isEmpty())
            out.append(Questions{m, open});
    }
    return out;
}

std::optional<int> Collected::count(SideView view, const QList<SavedMeeting>& meetings) {
    // Counted in place: the sidebar asks on every rebuild of the list, and copying and
    // sorting thousands of meetings to count what they hold kept the launch waiting.
    int n = 0;
    switch (view) {
    case SideView::todos:
        for (const SavedMeeting& m : meetings)
            if (m.end)
                n += int(std::count_if(m.ledger.begin(), m.ledger.end(), [](const LedgerEntry& e) {
                    return e.kind == QLatin1String("commitment") && !e.done;
                }));
        return n;
    case SideView::decisions:
        // Distinct from 0, which the other two views return when nothing is open.
        return std::nullopt;
    case SideView::questions:
        for (const SavedMeeting& m : meetings)
            if (m.end)
                n += int(QuestionLists::count(m.questions, QuestionLists::isMissing));
        return n;
    }
    return std::nullopt;
}

}  // namespace velmo
