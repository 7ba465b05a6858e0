#pragma once
// Where a long turn's text is cut into the page's rows so that it flows across them as one
// paragraph: a row ends only where a line of the whole turn, laid out at the page's width,
// ends. Each row then wraps into the very lines the turn would have as one text, so no row
// but the last ends on a short line, while each row still holds a bounded text. Lines are
// broken greedily (each line as full as it goes, from where the one before ended), so the
// lines from a row's start are the turn's own: a row is laid out on its own, from its
// start, up to its bound and a little past it, and only its whole lines are kept. The cost
// is one layout of the turn's text per width, made where the page's rows are made (on a
// worker for a long page).
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

namespace velmo {

struct LineCuts {
    // Where the page lays out transcript text: its font and the widths of a turn's text, of
    // a plain row's, and of a plain row's beside the question tag. A width of 0 is not known
    // yet: the rows are then cut by their length alone.
    struct Widths {
        QFont font;
        qreal turn = 0;
        qreal line = 0;
        qreal tagged = 0;
        bool operator==(const Widths&) const = default;
    };

    // A plain text as the page's text items lay it out (wrapping at word boundaries, or
    // anywhere inside a word wider than the line; design metrics): the places in `text`
    // where rows 1, 2, … start, each row at most `limit` characters and made of whole lines.
    // A single line longer than `limit` is cut at the limit (never between the halves of a
    // character outside the basic plane).
    static QList<int> plain(const QString& text, const QFont& font, qreal width, int limit);
    // A word flow's words (their sizes and lengths), wrapped as WordLayout wraps them with
    // `space` between two words: the words rows 1, 2, … start at, each row at most `limit`
    // characters (its words and a space between each two) and made of whole lines; a line
    // longer than that is a row of its own.
    static QList<int> words(const QList<QSizeF>& sizes, const QList<int>& lengths, qreal space, qreal width,
                            int limit);
};

}  // namespace velmo
