#include "platform/FileDialogs.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace velmo::FileDialogs {

namespace {
// The file system model's date column.
constexpr int dateColumn = 3;

// The width the widest date `locale` writes in the short form takes in `metrics`' font,
// without the cell's margins.
int widestDate(const QFontMetrics& metrics, const QLocale& locale) {
    // Two-digit days and hours, every month (their names differ in width where they are
    // written out), both halves of the day.
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(10, 58, 58), QTime(22, 58, 58)})
            widest = std::max(widest, metrics.horizontalAdvance(
                                          locale.toString(QDateTime(QDate(2026, month, 28), time), QLocale::ShortFormat)));
    return widest;
}

}  // namespace

void fitDates(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;  // the desktop's own dialog, which sizes its columns itself
    // The cell's text margins as the item delegate lays them out, and a pixel to spare.
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 1;
    QHeaderView* header = tree->header();
    const int needed = widestDate(tree->fontMetrics(), QLocale::system()) + margin;
    const int grown = needed - header->sectionSize(dateColumn);
    if (grown <= 0)
        return;  // as wide already (the columns as the last dialog left them)
    header->resizeSection(dateColumn, needed);
    // The dialog grows as much, so that the wider column is in sight without scrolling.
    dialog.resize(dialog.size().expandedTo(dialog.sizeHint()) + QSize(grown, 0));
}

}  // namespace velmo::FileDialogs
