#pragma once
// Where a meeting page's list stands, kept while the main window is closed: the row at the
// top of the list, by its key (a section of the page, a transcript turn or line), and how
// far the list is scrolled into that row. A key outlives the page's rebuilding where an
// index or a pixel offset from the top would not: the rows above the shown one are made
// again at heights the list only estimates until they are drawn.
#include <QString>
#include <optional>

class QQuickItem;

namespace velmo {

struct PagePosition {
    QString page;     // the meeting's id
    QString row;      // the key of the row at the top of the list
    double into = 0;  // how far that row's top lies above the list's top

    // The position of a page's list (a ListView over the page's PageRows); none without rows
    // and none at the page's top.
    static std::optional<PagePosition> read(QQuickItem* list, const QString& page);
    // Scrolls the list there at once (its rows are made now, not at the next frame); false
    // when the list no longer has the row. `index`: where the caller found the row, when it
    // keeps track of it (a long page's rows are many to look through at each step of their
    // coming), else it is looked for.
    bool apply(QQuickItem* list, std::optional<int> index = std::nullopt) const;
    // "turn:e0:12 +40", for the log.
    QString describe() const;
    bool operator==(const PagePosition&) const = default;
};

}  // namespace velmo
