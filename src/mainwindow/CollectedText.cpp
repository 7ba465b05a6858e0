/*
 * Supplies the wording and the to-do counts of the collected pages, without any state. The counts
 * and the empty lines rest on the same Collected queries, so a tab with a count of zero is also
 * the one that gets an empty line.
 */
#include "mainwindow/CollectedText.h"

#include <QStringList>

#include "archive/presentation/Text.h"

namespace velmo {

QString CollectedText::title(SideView view) {
    switch (view) {
    case SideView::todos: return QStringLiteral("할 일");
    case SideView::decisions: return QStringLiteral("결정 사항");
    case SideView::questions: return QStringLiteral("문서로 남길 질문");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new view is left out.
    return {};
}

QString CollectedText::description(SideView view) {
    switch (view) {
    case SideView::todos: return QStringLiteral("회의에서 맡은 일을 모아 봐요. 여기서 체크하면 그 회의에도 체크돼요.");
    case SideView::decisions: return QStringLiteral("회의에서 정한 것을 최근 회의부터 모아 봐요.");
    case SideView::questions:
        return QStringLiteral("답을 못 찾았거나 여러 곳에 흩어져 있던 질문이에요. 문서로 남겨 두면 다음에 찾을 수 있어요.");
    }
    return {};
}

namespace {
// Counts entries, not meetings: two groups with 2 and 3 indices give 5.
int positions(const QList<Collected::Entries>& groups) {
    int n = 0;
    for (const Collected::Entries& g : groups)
        n += int(g.indices.size());
    return n;
}
}  // namespace

CollectedText::Tabs CollectedText::tabs(const QList<SavedMeeting>& meetings) {
    return {positions(Collected::todos(meetings, false)), positions(Collected::todos(meetings, true))};
}

std::optional<QString> CollectedText::empty(SideView view, const QList<SavedMeeting>& meetings, bool showDone) {
    switch (view) {
    case SideView::todos: {
        const Tabs t = tabs(meetings);
        // Has to come before the tests for each tab, which would otherwise answer first: with no
        // to-dos at all, both tabs show this general line.
        if (t.open == 0 && t.done == 0)
            return QStringLiteral("회의에서 누가 무엇을 하기로 하면 여기에 모여요.");
        // With 3 open and 0 done, the done tab gets its line and the open tab gets none.
        if (showDone)
            return t.done == 0 ? std::optional(QStringLiteral("아직 끝낸 일이 없어요.")) : std::nullopt;
        return t.open == 0 ? std::optional(QStringLiteral("남은 할 일이 없어요.")) : std::nullopt;
    }
    case SideView::decisions:
        if (Collected::decisions(meetings).isEmpty())
            return QStringLiteral("회의에서 정한 것이 생기면 여기에 모여요.");
        return std::nullopt;
    case SideView::questions:
        if (Collected::questions(meetings).isEmpty())
            return QStringLiteral("Velmo가 답을 못 찾은 질문이 생기면 여기에 모여요.");
        return std::nullopt;
    }
    return std::nullopt;
}

QString CollectedText::questionsCopy(const QList<Collected::Questions>& groups) {
    QStringList lines;
    for (const Collected::Questions& g : groups)
        for (const SavedQuestion& q : g.questions)
            lines.append(QStringLiteral("- ") + text::markdownText(q.question));
    // Joining puts breaks only between the lines, so the copy has no trailing newline, and no
    // questions give an empty string.
    return lines.join(QLatin1Char('\n'));
}

QString CollectedText::from(const SavedMeeting& meeting, const Calendar& calendar) {
    return SavedMeeting::format(QStringLiteral("M월 d일 EEEE"), meeting.start, calendar) + QStringLiteral(" · ") +
           meeting.displayTitle(calendar);
}

}  // namespace velmo
