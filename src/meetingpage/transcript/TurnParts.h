#pragma once
// A turn's (or a line's) text cut into the parts the page shows as rows one under another,
// so that no row holds more than `limit` characters however long the turn: the page lays
// out and draws a row at a time, and a row's work stays the same for a sentence and for an
// hour of one voice. Whole lines stay in one part wherever they fit; a line longer than a
// part is cut where it has a space (or, with none near, at the limit). A row's text goes on
// from where the row above it stopped; the speaker and the time show once, on the first.
#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

struct TurnParts {
    // About forty lines of the page's column: a row that lays out in well under a frame.
    static constexpr int limit = 2000;
    // The answers found that one row shows at most, under the turn's text.
    static constexpr int answersPerRow = 20;

    // A piece of line `line`: characters [from, to) of its text, or its tokens [from, to)
    // for the word flow.
    struct Span {
        int line = 0;
        int from = 0;
        int to = 0;
        bool operator==(const Span&) const = default;
    };
    using Part = QList<Span>;

    // The plain texts of the lines, as one paragraph joined by single spaces, cut into parts
    // of at most `limit` characters, each with the space that follows it (a cut falls at a
    // space where the line has one within reach, so no word is split).
    static QList<Part> plain(const QStringList& texts, int limit = TurnParts::limit);
    // The same for the word flow, whose lines are cut between tokens only: each line given
    // by the lengths of its tokens. A token longer than `limit` makes a part of its own.
    static QList<Part> tokens(const QList<QList<int>>& lengths, int limit = TurnParts::limit);
    // The plain lines cut where rows start, `cuts` (places in the lines joined by single
    // spaces, as LineCuts::plain gives them, in order). A cut just after a space leaves the
    // space to the part before, as `text` writes it.
    static QList<Part> plainAt(const QStringList& texts, const QList<int>& cuts);
    // The word flow's lines, each given by its number of tokens, cut before the tokens
    // `cuts` (counted through all the lines, in order, as LineCuts::words gives them).
    static QList<Part> tokensAt(const QList<int>& counts, const QList<int>& cuts);
    // The text of a plain part: its spans' pieces joined by single spaces, followed by the
    // space between it and the next part, if any (where a part ends mid-word there is none):
    // the texts of the parts, one after the other, are the lines joined by single spaces,
    // so that a selection over several rows reads back as the turn's own text. A space at
    // a row's end shows as nothing.
    static QString text(const QStringList& texts, const Part& part);
};

}  // namespace velmo
