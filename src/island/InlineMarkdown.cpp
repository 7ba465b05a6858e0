/*
 * A recursive reader that walks the text once from left to right and appends styled runs to one
 * output. At each position it tries an escape, a code span, the emphasis pairs and a link, and
 * copies the character when none fits. The helpers return the index after what they consumed, or 0
 * for no match, and append nothing in that case. Emphasis and link texts go back through read with
 * the style gathered so far, so styles nest.
 */
#include "island/InlineMarkdown.h"

namespace velmo {

namespace {

bool isPunct(QChar c) { return c.unicode() < 128 && c.isPunct(); }
// Unicode classes these four as symbols, so isPunct alone would miss them.
bool isEscapable(QChar c) { return isPunct(c) || c == QLatin1Char('^') || c == QLatin1Char('`') || c == QLatin1Char('~') || c == QLatin1Char('|'); }

class Reader {
public:
    explicit Reader(const QString& s) : s_(s) {}

    // Reads the half-open range from..to. The style is passed by value, so what a nested call adds
    // ends with that call.
    void read(qsizetype from, qsizetype to, StyledText::Style style, StyledText& out) const {
        qsizetype i = from;
        while (i < to) {
            const QChar c = s_[i];
            if (c == QLatin1Char('\\') && i + 1 < to && isEscapable(s_[i + 1])) {
                out.append(QString(s_[i + 1]), style);
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                if (const qsizetype next = code(i, to, style, out); next > 0) {
                    i = next;
                    continue;
                }
                // Backticks without a partner run stay as typed, all of them.
                qsizetype n = i;
                // Copying only the first backtick would let the rest of the run try again: in
                // "``a`" the second one would pair with the last and turn "a" into code.
                while (n < to && s_[n] == QLatin1Char('`'))
                    ++n;
                out.append(s_.mid(i, n - i), style);
                i = n;
                continue;
            }
            if (const qsizetype next = pair(i, to, QStringLiteral("**"), style, &StyledText::Style::bold, out); next > 0) {
                i = next;
                continue;
            }
            if (const qsizetype next = pair(i, to, QStringLiteral("~~"), style, &StyledText::Style::strike, out); next > 0) {
                i = next;
                continue;
            }
            if (const qsizetype next = pair(i, to, QStringLiteral("*"), style, &StyledText::Style::italic, out); next > 0) {
                i = next;
                continue;
            }
            if (const qsizetype next = pair(i, to, QStringLiteral("_"), style, &StyledText::Style::italic, out); next > 0) {
                i = next;
                continue;
            }
            if (const qsizetype next = link(i, to, style, out); next > 0) {
                i = next;
                continue;
            }
            out.append(QString(c), style);
            ++i;
        }
    }

private:
    // A code span from the backtick run at i to the next run of the same length.
    qsizetype code(qsizetype i, qsizetype to, StyledText::Style style, StyledText& out) const {
        qsizetype n = i;
        while (n < to && s_[n] == QLatin1Char('`'))
            ++n;
        const qsizetype width = n - i;
        qsizetype j = n;
        while (j < to) {
            if (s_[j] != QLatin1Char('`')) {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < to && s_[k] == QLatin1Char('`'))
                ++k;
            if (k - j == width) {
                if (j == n)
                    return 0;
                // The content is appended without going through read, so marks and backslashes in
                // code stay as typed.
                style.code = true;
                out.append(s_.mid(n, j - n), style);
                return k;
            }
            j = k;
        }
        return 0;
    }

    // Bounded by `to`, so a nested read cannot match a mark that belongs to the text around it.
    bool at(qsizetype i, qsizetype to, const QString& mark) const {
        return i + mark.size() <= to && QStringView(s_).mid(i, mark.size()) == mark;
    }
    // Looks at the whole string rather than the current range, so an underscore at the edge of a
    // nested range still sees its real neighbour.
    bool wordChar(qsizetype i) const { return i >= 0 && i < s_.size() && s_[i].isLetterOrNumber(); }

    // An emphasis pair opened by `mark` at i: the opener is followed and the closer
    // preceded by something other than white space; a single mark is not half of a
    // double one; an underscore does not open or close inside a word (snake_case).
    qsizetype pair(qsizetype i, qsizetype to, const QString& mark, StyledText::Style style,
                   bool StyledText::Style::*flag, StyledText& out) const {
        if (!at(i, to, mark))
            return 0;
        const qsizetype m = mark.size();
        const bool single = m == 1;
        if (single && i + 1 < to && s_[i + 1] == mark[0])
            return 0;
        const bool underscore = mark == QLatin1String("_");
        if (underscore && wordChar(i - 1))
            return 0;
        const qsizetype open = i + m;
        if (open >= to || s_[open].isSpace())
            return 0;
        // Starting one past `open` demands at least one character between the marks, so "****"
        // stays as typed.
        for (qsizetype j = open + 1; j + m <= to; ++j) {
            if (s_[j - 1] == QLatin1Char('\\'))
                continue;
            if (s_[j] == QLatin1Char('`')) {
                // A code span inside the emphasis hides its marks.
                StyledText ignored;
                if (const qsizetype past = code(j, to, style, ignored); past > 0) {
                    // The span is only measured here; the loop's own ++j then lands on `past`.
                    j = past - 1;
                    continue;
                }
            }
            if (!at(j, to, mark) || s_[j - 1].isSpace())
                continue;
            // In "*a**b*" the stars at 2 and 3 touch each other and are skipped, so the one at 5
            // closes and "a**b" is italic.
            if (single && ((j + 1 < to && s_[j + 1] == mark[0]) || s_[j - 1] == mark[0]))
                continue;
            // In "_a_b_" the underscore at 2 is followed by a letter, so the pair closes at 4.
            if (underscore && wordChar(j + 1))
                continue;
            // The flag is added to the style already in force: in "**a ~~b~~ c**" the "b" comes
            // out bold and struck.
            style.*flag = true;
            read(open, j, style, out);
            return j + m;
        }
        return 0;
    }

    // [text](address) or ![description](address): the text alone, without a target.
    qsizetype link(qsizetype i, qsizetype to, StyledText::Style style, StyledText& out) const {
        qsizetype start = i;
        if (s_[i] == QLatin1Char('!') && i + 1 < to && s_[i + 1] == QLatin1Char('['))
            ++start;
        if (s_[start] != QLatin1Char('['))
            return 0;
        int depth = 0;
        qsizetype close = -1;
        // Counting depth lets the text hold brackets of its own: "[a [b] c](u)" closes at the
        // second "]". A backslash hides the bracket after it.
        for (qsizetype j = start; j < to; ++j) {
            if (s_[j] == QLatin1Char('\\')) {
                ++j;
                continue;
            }
            if (s_[j] == QLatin1Char('['))
                ++depth;
            else if (s_[j] == QLatin1Char(']') && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0 || close + 1 >= to || s_[close + 1] != QLatin1Char('('))
            return 0;
        // indexOf searches the whole string, hence the test against `to`. An empty text, as in
        // "[](u)", is no link and stays as typed.
        const qsizetype end = s_.indexOf(QLatin1Char(')'), close + 2);
        if (end < 0 || end >= to || close == start + 1)
            return 0;
        for (qsizetype j = close + 2; j < end; ++j)
            if (s_[j] == QLatin1Char('\n'))
                return 0;
        read(start + 1, close, style, out);
        return end + 1;
    }

    // Held by reference: the string must outlive the Reader.
    const QString& s_;
};

}  // namespace

StyledText InlineMarkdown::read(const QString& text) {
    StyledText out;
    Reader(text).read(0, text.size(), {}, out);
    return out;
}

}  // namespace velmo
