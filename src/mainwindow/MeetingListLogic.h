#pragma once
// What the sidebar's meeting list shows, decided over a snapshot of the meetings and the
// selection: the side-view rows, the pinned section, the line for an empty list, the live
// section, the date groups with their folds, and each row's look. The list draws one flat
// run of items; rows and headers that fail the search stay in it, collapsed to zero height.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "archive/presentation/Calendar.h"
#include "archive/presentation/MeetingGroups.h"
#include "archive/records/SavedMeeting.h"
#include "meetingpage/window/SideView.h"

namespace velmo {

struct MeetingListLogic {
    struct Input {
        QList<SavedMeeting> rows;  // the meetings matching the search, live first
        QList<SavedMeeting> all;   // the same without the search
        std::optional<QString> live;
        QDateTime now;
        std::optional<QString> stopped;  // failure message while no meeting is live
        std::optional<QString> lost;     // the notice of meetings a restart took, until read
        QString lostHeading;             // and its heading
        QString query;
        std::optional<QString> selectedId;
        std::optional<SideView> view;
        QSet<QString> opened;  // folded groups the user (or a selection) opened
        bool pinsOpen = true;
    };

    struct Item {
        enum class Kind { sideView, pinHeader, empty, header, foldHeader, row, stopped, lost };
        Kind kind = Kind::row;
        QString key;    // stable across rebuilds: the item's kind, group and meeting
        QString title;  // header title, the empty line's text, the failure message or the lost notice
        QString heading;  // the lost notice's heading
        std::optional<int> count;  // fold header count
        bool open = false;         // fold header unfolded
        bool first = false;        // the first folded group: extra room above
        std::optional<SideView> view;
        QString id;  // a row's meeting
        bool full = false;
        bool glide = true;
        bool live = false;
        bool selected = false;
        bool collapsed = false;  // fails the search: zero height, no clicks
        bool operator==(const Item&) const = default;
    };

    static QList<Item> items(const Input& input, const Calendar& calendar);

    // Pinned meetings of `all`, newest start first; equal starts keep their order.
    static QList<SavedMeeting> pinned(const QList<SavedMeeting>& all);
    // `all` without the live meeting, grouped by date.
    static QList<MeetingGroups::Group> dated(const QList<SavedMeeting>& all, const std::optional<QString>& live,
                                             const QDateTime& now, const Calendar& calendar);
    // The same groups pointing into `all`, which must outlive them.
    static QList<MeetingGroups::Run> datedRuns(const QList<SavedMeeting>& all, const std::optional<QString>& live,
                                               const QDateTime& now, const Calendar& calendar);
    // A date group folds only while no search text is entered and it is not a recent one.
    static bool folds(const QString& title, const QString& query);
    static std::optional<int> firstFolded(const QList<MeetingGroups::Group>& groups, const QString& query);
    static std::optional<int> firstFolded(const QList<MeetingGroups::Run>& groups, const QString& query);
    // The meeting drawn selected: none while a side view shows; else the selected one, or
    // the first matching row when nothing is selected.
    static std::optional<QString> selected(const QList<SavedMeeting>& rows, const std::optional<QString>& id,
                                           const std::optional<SideView>& view);
    // The title of the folded group that holds the meeting, to open it so a meeting
    // selected from elsewhere is never hidden; none when its group does not fold.
    static std::optional<QString> groupToOpen(const std::optional<QString>& id, const QList<SavedMeeting>& all,
                                              const std::optional<QString>& live, const QDateTime& now,
                                              const Calendar& calendar);
    // Opening a row is reported unless it is the live meeting or already the selected one.
    static bool reportsOpening(const QString& id, const std::optional<QString>& live,
                               const std::optional<QString>& selectedId);

    static QString emptyText(const QString& query);
    static QString pinLabel(const SavedMeeting& meeting);
    // The status line of a two-line row, or none. A paused live meeting says so, as the
    // island does, rather than that it listens; a meeting a crash cut off says that it is
    // being put in order while the launch repairs it (`repairing`), as a start waiting for
    // the repair does. Otherwise a warning comes first, the live meeting's or an ended one's
    // (kept only where a restart loses it).
    static std::optional<QString> statusLine(const SavedMeeting& meeting, bool live,
                                             const std::optional<QString>& warning, bool paused = false,
                                             bool repairing = false);
    static QString repairingLine() { return SavedMeeting::repairingText(); }
    // The row's time line: the meeting's own (`SavedMeeting::meta`), except that a meeting
    // being repaired, which never ended, gives its start and kind without the minutes a
    // running one counts.
    static QString meta(const SavedMeeting& meeting, bool repairing, const QDateTime& now, const Calendar& calendar);

    // The notice of the meetings whose copy, kept only where a restart loses it, a restart
    // took, and of those whose last changes no keep took when the app last closed
    // (`changesNotKept`): each named by its start (`listed`: what its file holds is listed
    // still), under a heading that says which of the two befell them.
    struct LostMeeting {
        QDateTime start;
        bool listed = false;
        bool changesNotKept = false;
    };
    static QString lostText(const QList<LostMeeting>& lost, const Calendar& calendar);
    static QString lostHeading(const QList<LostMeeting>& lost);

    static QString pinnedTitle() { return QStringLiteral("고정한 회의"); }
    static QString liveTitle() { return QStringLiteral("지금"); }
    static QString searchHint() { return QStringLiteral("Ctrl+K"); }
    static QString searchPlaceholder() { return QStringLiteral("회의 검색"); }
    static QString startHelp();
};

}  // namespace velmo
