/*
 * Works out the sidebar list as plain data, along with the wording of its rows and notices.
 * MeetingListModel::rebuild first asks groupToOpen which fold has to open, then fills an Input and
 * passes it to items, which lays down the sections from top to bottom. Nothing is kept between
 * calls, so equal input gives equal items, and the model relies on that when it compares the new
 * list with the old one to choose between a reset and single row updates. Status, time and pin
 * texts are not part of an Item; the model asks for them separately. Date groups are passed around
 * as pointers into the caller's meeting list.
 */
#include "mainwindow/MeetingListLogic.h"

#include <algorithm>

#include "design/KeyText.h"
#include "meetingpage/window/Collected.h"

namespace velmo {

using Item = MeetingListLogic::Item;

QList<SavedMeeting> MeetingListLogic::pinned(const QList<SavedMeeting>& all) {
    QList<SavedMeeting> out;
    for (const SavedMeeting& m : all)
        if (m.pinned.value_or(false))
            out.append(m);
    // The sort has to be stable: two pinned meetings with the same start would otherwise be free
    // to swap places between rebuilds, and the changed order would reset the model.
    std::stable_sort(out.begin(), out.end(), [](const SavedMeeting& a, const SavedMeeting& b) { return a.start > b.start; });
    return out;
}

QList<MeetingGroups::Group> MeetingListLogic::dated(const QList<SavedMeeting>& all, const std::optional<QString>& live,
                                                    const QDateTime& now, const Calendar& calendar) {
    return MeetingGroups::copied(datedRuns(all, live, now, calendar));
}

QList<MeetingGroups::Run> MeetingListLogic::datedRuns(const QList<SavedMeeting>& all, const std::optional<QString>& live,
                                                      const QDateTime& now, const Calendar& calendar) {
    // Only pointers are gathered, so grouping copies no meeting. They point into `all`, which must
    // stay alive and unchanged while the runs are in use. A live id that matches nothing leaves
    // every meeting in.
    QList<const SavedMeeting*> rest;
    rest.reserve(all.size());
    for (const SavedMeeting& m : all)
        if (!live || m.id != *live)
            rest.append(&m);
    return MeetingGroups::runs(rest, now, calendar);
}

bool MeetingListLogic::folds(const QString& title, const QString& query) {
    // A search unfolds every group, so a match can't sit unseen behind a closed header. It also
    // means firstFolded finds nothing while searching.
    return query.isEmpty() && !MeetingGroups::open().contains(title);
}

std::optional<int> MeetingListLogic::firstFolded(const QList<MeetingGroups::Group>& groups, const QString& query) {
    // The index counts all groups, unfolded ones included, because items compares it with its own
    // loop position.
    for (int i = 0; i < groups.size(); ++i)
        if (folds(groups[i].title, query))
            return i;
    return std::nullopt;
}

std::optional<int> MeetingListLogic::firstFolded(const QList<MeetingGroups::Run>& groups, const QString& query) {
    for (int i = 0; i < groups.size(); ++i)
        if (folds(groups[i].title, query))
            return i;
    return std::nullopt;
}

std::optional<QString> MeetingListLogic::selected(const QList<SavedMeeting>& rows, const std::optional<QString>& id,
                                                  const std::optional<SideView>& view) {
    if (view)
        return std::nullopt;
    // The id is returned without checking that it is among the rows. If the search hides that
    // meeting, no visible row is drawn selected, rather than the first match taking its place.
    if (id)
        return id;
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().id;
}

std::optional<QString> MeetingListLogic::groupToOpen(const std::optional<QString>& id, const QList<SavedMeeting>& all,
                                                     const std::optional<QString>& live, const QDateTime& now,
                                                     const Calendar& calendar) {
    if (!id)
        return std::nullopt;
    for (const MeetingGroups::Run& g : datedRuns(all, live, now, calendar)) {
        const bool holds = std::any_of(g.meetings.begin(), g.meetings.end(), [&](const SavedMeeting* m) { return m->id == *id; });
        // Asked with an empty query on purpose: during a search nothing folds, yet the group must
        // already be open when the search is cleared. The live meeting is in no dated run, so it
        // falls through to none.
        if (holds)
            return folds(g.title, QString()) ? std::optional(g.title) : std::nullopt;
    }
    return std::nullopt;
}

bool MeetingListLogic::reportsOpening(const QString& id, const std::optional<QString>& live,
                                      const std::optional<QString>& selectedId) {
    return !(live && *live == id) && !(selectedId && *selectedId == id);
}

QString MeetingListLogic::emptyText(const QString& query) {
    return query.isEmpty() ? QStringLiteral("회의가 끝나면 여기에 쌓여요.") : QStringLiteral("찾는 회의가 없어요.");
}

QString MeetingListLogic::lostText(const QList<LostMeeting>& lost, const Calendar& calendar) {
    // The meetings a restart took first, then those whose last changes were not kept, each
    // kind under its own sentence.
    QString text;
    // One pass for each kind, restart losses first. Every entry starts with its own line break, so
    // the sentence can be put in front once the pass has found something. With one meeting of each
    // kind the text is sentence, entry, blank line, sentence, entry; with one kind only, the other
    // sentence and the blank line are left out.
    for (const bool notKept : {false, true}) {
        QString part;
        for (const LostMeeting& m : lost) {
            if (m.changesNotKept != notKept)
                continue;
            part += QStringLiteral("\n· ");
            part += m.start.isValid()
                        ? QStringLiteral("%1에 시작한 회의").arg(calendar.format(QStringLiteral("M월 d일 a h:mm"), m.start))
                        : QStringLiteral("시작한 때를 알 수 없는 회의");
            if (m.listed)
                part += notKept ? QStringLiteral(" (그 전까지 저장된 내용은 목록에 있어요)")
                                : QStringLiteral(" (저장된 부분은 목록에 있어요)");
            else if (notKept)
                part += QStringLiteral(" (저장된 기록이 없어요)");
        }
        if (part.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += notKept ? QStringLiteral("디스크가 느리거나 공간이 부족해 앱을 닫을 때 회의의 마지막 변경이 저장되지 않았어요.")
                        : QStringLiteral("디스크 공간이 부족해 임시로만 보관하던 회의 기록이 컴퓨터를 다시 켜면서 사라졌어요.");
        text += part;
    }
    return text;
}

QString MeetingListLogic::lostHeading(const QList<LostMeeting>& lost) {
    const bool notKept = std::any_of(lost.cbegin(), lost.cend(), [](const LostMeeting& m) { return m.changesNotKept; });
    // An empty list would get the restart heading below, so callers ask only when there is
    // something lost, as rebuild does.
    const bool tookAtRestart = std::any_of(lost.cbegin(), lost.cend(), [](const LostMeeting& m) { return !m.changesNotKept; });
    if (notKept && tookAtRestart)
        return QStringLiteral("저장되지 않은 회의 기록이 있어요");
    if (notKept)
        return QStringLiteral("마지막 변경이 저장되지 않았어요");
    return QStringLiteral("임시로 보관하던 회의가 사라졌어요");
}

QString MeetingListLogic::pinLabel(const SavedMeeting& meeting) {
    return meeting.pinned.value_or(false) ? QStringLiteral("고정 풀기") : QStringLiteral("목록 위에 고정");
}

std::optional<QString> MeetingListLogic::statusLine(const SavedMeeting& meeting, bool live,
                                                    const std::optional<QString>& warning, bool paused,
                                                    bool repairing) {
    // The order of these checks is the priority: repair hides a warning, a warning hides the live
    // state, and pause hides the question count. Notes still being written hide a summary that is
    // already there.
    if (repairing && !live)
        return repairingLine();
    if (warning)
        return warning;
    if (live) {
        if (paused)
            return QStringLiteral("일시정지");
        if (meeting.questions.isEmpty())
            return QStringLiteral("듣는 중이에요");
        return QStringLiteral("질문 %1개를 잡았어요").arg(meeting.questions.size());
    }
    if (meeting.notes == SavedMeeting::Notes::waiting)
        return QStringLiteral("요약을 쓰는 중이에요");
    if (meeting.summary.isEmpty())
        return std::nullopt;
    return meeting.summary.first();
}

QString MeetingListLogic::meta(const SavedMeeting& meeting, bool repairing, const QDateTime& now,
                               const Calendar& calendar) {
    if (!repairing || meeting.end)
        return meeting.meta(now, calendar);
    // Today and yesterday show a clock time, older starts a date and weekday. With now at 10 March
    // 09:00, a start on 9 March at 23:00 shows its time and one on 8 March its date.
    const bool recent = calendar.sameDay(meeting.start, now) || calendar.sameDay(meeting.start, now.addSecs(-86400));
    const QString pattern = recent ? QStringLiteral("a h:mm") : QStringLiteral("M월 d일 EEEE");
    return SavedMeeting::format(pattern, meeting.start, calendar) + QStringLiteral(" · ") +
           (meeting.isInPerson() ? QStringLiteral("대면") : QStringLiteral("원격"));
}

QString MeetingListLogic::startHelp() {
    // The chord is named only when the desktop gave it to Velmo.
    if (!KeyText::meetingWorks())
        return QStringLiteral("마지막에 고른 방식(대면·원격)으로 회의를 시작해요");
    return QStringLiteral("마지막에 고른 방식(대면·원격)으로 회의를 시작해요 (%1)").arg(KeyText::meeting());
}

QList<Item> MeetingListLogic::items(const Input& in, const Calendar& calendar) {
    QList<Item> out;
    QSet<QString> visible;
    for (const SavedMeeting& m : in.rows)
        visible.insert(m.id);
    const std::optional<QString> sel = selected(in.rows, in.selectedId, in.view);
    const bool searching = !in.query.isEmpty();

    auto row = [&](const SavedMeeting& m, const QString& group, bool full, bool glide, bool collapsible) {
        Item it;
        it.kind = Item::Kind::row;
        // The group is part of the key because a pinned meeting can appear twice, under "pins" and
        // under its date; the id alone would give two items the same key.
        it.key = QStringLiteral("row:%1:%2").arg(group, m.id);
        it.id = m.id;
        it.full = full;
        it.glide = glide;
        it.live = in.live && *in.live == m.id;
        it.selected = sel && *sel == m.id;
        it.collapsed = collapsible && !visible.contains(m.id);
        out.append(it);
    };
    auto header = [&](const QString& title, const QList<const SavedMeeting*>& meetings) {
        Item it;
        it.kind = Item::Kind::header;
        it.key = QStringLiteral("header:") + title;
        it.title = title;
        // A header collapses only when none of its meetings match the search.
        it.collapsed = std::none_of(meetings.begin(), meetings.end(), [&](const SavedMeeting* m) { return visible.contains(m->id); });
        out.append(it);
    };
    auto plainGroup = [&](const QString& title, const QList<const SavedMeeting*>& meetings) {
        header(title, meetings);
        const bool full = title == liveTitle() || MeetingGroups::full().contains(title);
        for (const SavedMeeting* m : meetings)
            row(*m, title, full, true, true);
    };

    if (!searching) {
        for (SideView v : SideViews::all()) {
            Item it;
            it.kind = Item::Kind::sideView;
            it.key = QStringLiteral("side:") + SideViews::rawValue(v);
            it.view = v;
            it.count = Collected::count(v, in.all);
            it.selected = in.view == v;
            out.append(it);
        }
        const QList<SavedMeeting> pins = pinned(in.all);
        if (!pins.isEmpty()) {
            Item it;
            it.kind = Item::Kind::pinHeader;
            it.key = QStringLiteral("pins");
            it.title = pinnedTitle();
            it.open = in.pinsOpen;
            out.append(it);
            if (in.pinsOpen)
                for (const SavedMeeting& m : pins)
                    row(m, QStringLiteral("pins"), false, false, false);
        }
    }
    if (in.rows.isEmpty()) {
        Item it;
        it.kind = Item::Kind::empty;
        it.key = QStringLiteral("empty");
        it.title = emptyText(in.query);
        out.append(it);
    }

    // Looked up in `all`, not in the matches, so a live meeting that fails the search keeps its
    // place as a collapsed row.
    const auto liveMeeting = std::find_if(in.all.begin(), in.all.end(), [&](const SavedMeeting& m) { return in.live && m.id == *in.live; });
    auto liveHeader = [&] {
        Item h;
        h.kind = Item::Kind::header;
        h.key = QStringLiteral("header:") + liveTitle();
        h.title = liveTitle();
        out.append(h);
    };
    if (liveMeeting != in.all.end()) {
        plainGroup(liveTitle(), {&*liveMeeting});
    } else if (in.stopped) {
        liveHeader();
        Item it;
        it.kind = Item::Kind::stopped;
        it.key = QStringLiteral("stopped");
        it.title = *in.stopped;
        out.append(it);
    }
    // Meetings a restart took, named under "지금" until the notice is read.
    if (in.lost) {
        // The header is added only if neither branch above has added it; a second one would repeat
        // its key.
        if (liveMeeting == in.all.end() && !in.stopped)
            liveHeader();
        Item it;
        it.kind = Item::Kind::lost;
        it.key = QStringLiteral("lost");
        it.title = *in.lost;
        it.heading = in.lostHeading;
        out.append(it);
    }

    // Grouped from `all` too: rows that fail the search are collapsed by the row helper instead of
    // being left out.
    const QList<MeetingGroups::Run> groups = datedRuns(in.all, in.live, in.now, calendar);
    const std::optional<int> first = firstFolded(groups, in.query);
    for (int i = 0; i < groups.size(); ++i) {
        const MeetingGroups::Run& g = groups[i];
        if (!folds(g.title, in.query)) {
            plainGroup(g.title, g.meetings);
            continue;
        }
        Item it;
        it.kind = Item::Kind::foldHeader;
        it.key = QStringLiteral("fold:") + g.title;
        it.title = g.title;
        it.count = int(g.meetings.size());
        it.open = in.opened.contains(g.title);
        // With no folded group `first` is empty and equals no index.
        it.first = first == i;
        out.append(it);
        // A closed group adds only its header, so its meetings have no items at all, unlike rows
        // collapsed by a search.
        if (it.open)
            for (const SavedMeeting* m : g.meetings)
                row(*m, g.title, false, true, true);
    }
    return out;
}

}  // namespace velmo
