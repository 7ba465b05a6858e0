#pragma once
// Text with inline styles, one style per character: what the answer and preview texts
// become before a view shows them. It carries no links and no images, so showing it can
// never open an address or load a resource.
#include <QList>
#include <QString>

namespace velmo {

struct StyledText {
    struct Style {
        bool bold = false;
        bool italic = false;
        bool code = false;
        bool strike = false;
        int mark = 0;  // a raised citation number (1 to 9), 0 for body text
        bool operator==(const Style&) const = default;
    };
    // A stretch of characters sharing one style.
    struct Run {
        QString text;
        Style style;
        bool operator==(const Run&) const = default;
    };

    QString text;
    QList<Style> styles;  // one per character of `text`

    static StyledText plain(const QString& text);
    void append(const QString& more, const Style& style);
    // Neighbouring characters of one style joined into runs, in order.
    QList<Run> runs() const;
    // Qt's styled-text markup (bold, italic, strike-through, monospace) with every
    // character of the text escaped, for a Text item that elides.
    QString markup() const;

    bool operator==(const StyledText&) const = default;
};

}  // namespace velmo
