#pragma once
// The engine's answer text as it is shown: inline web addresses taken out, inline
// Markdown read, and the citation marks "[1]" to "[9]" turned into small raised numbers.
// The answer card and the meeting page show answers through it.
#include <QColor>
#include <QFont>
#include <QString>

#include "island/StyledText.h"

class QTextDocument;

namespace velmo {

struct Citations {
    // `size` is the pixel size of the body text the result is shown in.
    static StyledText styled(const QString& text, double size);

    // The address and the parentheses around it go, with the white space before them.
    static QString withoutAddresses(const QString& text);

    // A mark is a thin space and its digit at 0.6 of the body size, semibold, raised by
    // 0.38 of the body size.
    static double markSize(double size) { return size * 0.6; }
    static double markRaise(double size) { return size * 0.38; }
    static QFont markFont(const QFont& body, double size);

    // Replaces the document's content with `text`: body runs in `body` and `color` with
    // their bold, italic, monospace and strike-through. Qt Quick's text cannot raise a run
    // by a chosen amount, so a mark's thin space and digit hold their place in the mark
    // font, transparent: the view draws the visible digit over it, markRaise(size) above
    // the baseline, in ink3. Nothing is read as rich text, so nothing links or loads.
    static void fill(QTextDocument& document, const StyledText& text, const QFont& body, const QColor& color,
                     double size);
};

}  // namespace velmo
