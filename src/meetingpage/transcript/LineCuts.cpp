#include "meetingpage/transcript/LineCuts.h"

#include <QTextLayout>
#include <algorithm>

#include "meetingpage/playback/WordLayout.h"

namespace velmo {

QList<int> LineCuts::plain(const QString& text, const QFont& font, qreal width, int limit) {
    limit = std::max(limit, 1);
    // The text laid out past a row's bound, so that the last line kept ends where the turn's
    // own line ends: where a line breaks depends on the word that follows it.
    constexpr int ahead = 64;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    // A text item takes a font's point size to the nearest half point.
    QFont shown = font;
    if (shown.pointSizeF() > 0)
        shown.setPointSizeF(qRound(shown.pointSizeF() * 2.0) / 2.0);
    QList<int> cuts;
    const int size = int(text.size());
    int at = 0;
    while (size - at > limit) {
        const QString piece = text.mid(at, limit + ahead);
        QTextLayout layout(piece, shown);
        layout.setTextOption(option);
        layout.beginLayout();
        int end = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const int lineEnd = line.textStart() + line.textLength();
            // Past the bound, or ended by the piece rather than by the width.
            if (lineEnd > limit || lineEnd >= piece.size())
                break;
            end = lineEnd;
        }
        layout.endLayout();
        if (end == 0) {
            // One line longer than a row.
            end = limit;
            if (text.at(at + end - 1).isHighSurrogate() && end > 1)
                end -= 1;
        }
        at += end;
        cuts.append(at);
    }
    return cuts;
}

QList<int> LineCuts::words(const QList<QSizeF>& sizes, const QList<int>& lengths, qreal space, qreal width,
                           int limit) {
    QList<int> cuts;
    if (sizes.isEmpty())
        return cuts;
    const QList<WordLayout::Row> lines = WordLayout::arrange(sizes, width, space);
    int used = -1;  // the row's characters; none yet
    for (const WordLayout::Row& line : lines) {
        int chars = int(line.items.size()) - 1;
        for (int i : line.items)
            chars += lengths.at(i);
        // A line is charged the space that joins it to the one before in its row.
        if (used >= 0 && used + 1 + chars > limit) {
            cuts.append(line.items.first());
            used = -1;
        }
        used = used >= 0 ? used + 1 + chars : chars;
    }
    return cuts;
}

}  // namespace velmo
