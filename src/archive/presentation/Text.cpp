#include "archive/presentation/Text.h"

#include <QTextBoundaryFinder>

namespace velmo::text {

bool isBlank(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhiteOrNewline(char32_t c) {
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Pred>
static QString trimWith(const QString& s, Pred pred) {
    // Every character these predicates accept lies in the basic plane.
    qsizetype begin = 0, end = s.size();
    while (begin < end && pred(s.at(begin).unicode()))
        ++begin;
    while (end > begin && pred(s.at(end - 1).unicode()))
        --end;
    return s.mid(begin, end - begin);
}

QString trimBlanks(const QString& s) { return trimWith(s, isBlank); }
QString trimWhite(const QString& s) { return trimWith(s, isWhiteOrNewline); }

QStringList graphemes(const QString& s) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        if (to > from)
            out.append(s.mid(from, to - from));
        from = to;
    }
    return out;
}

int graphemeCount(const QString& s) {
    int n = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > from)
            ++n;
        from = finder.position();
    }
    return n;
}

QString fold(const QString& s) {
    QString out;
    out.reserve(s.size());
    forEachScalar(s, [&](char32_t c) {
        if (c >= 0xAC00 && c <= 0xD7A3) {
            // A precomposed syllable is one letter here; decomposing it would let a query
            // match half a syllable.
            out += QChar(static_cast<char16_t>(c));
            return;
        }
        // Compatibility decomposition folds widths (full-width KIM is KIM) and splits accents off.
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        forEachScalar(decomposed, [&](char32_t x) {
            const auto cat = QChar::category(x);
            if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || cat == QChar::Mark_SpacingCombining)
                return;
            out += QString::fromUcs4(&x, 1);
        });
    });
    // Jamo left from half-width or compatibility forms join back into syllables.
    return out.normalized(QString::NormalizationForm_C).toCaseFolded();
}

namespace {

// What of Markdown's own syntax a text may keep.
enum class Keep { nothing, emphasis };

bool isLineBreak(char16_t u) { return u == u'\n' || u == u'\r'; }

// Written so a CommonMark (or GitHub) renderer shows the text as it reads and makes
// nothing of it: no image, link, autolink, HTML, heading, list, quote, rule, code block or
// table. Characters that open inline syntax anywhere are backslash-escaped ("[", "]", "#"
// for a heading's closing marks, "|" for tables, the backslash itself, and with `nothing`
// kept the emphasis and code marks too); "&", "<" and ">" become character references, so
// a viewer that renders HTML shows them as text; a block marker is escaped only where it
// would act, at the start of a line ("-", "+", "=", a number's "." or ")", a fence's
// first mark). Parentheses, braces, "!" and "." elsewhere start nothing once brackets are
// escaped, and stay bare so the text still reads plainly where it is pasted as text.
QString escapeMarkdown(const QString& s, Keep keep) {
    QString out;
    out.reserve(s.size() + s.size() / 8 + 4);
    // Nothing but blanks since the last line break (or the text's start, which for other
    // text may open a list item's content; an answer follows its question on a line).
    bool lineStart = keep == Keep::nothing;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (isLineBreak(u)) {
            out += c;
            lineStart = true;
            continue;
        }
        if (lineStart && (u == u' ' || u == u'\t')) {
            out += c;
            continue;
        }
        const bool first = lineStart;
        lineStart = false;
        switch (u) {
        case u'&': out += QStringLiteral("&amp;"); continue;
        case u'<': out += QStringLiteral("&lt;"); continue;
        case u'>': out += QStringLiteral("&gt;"); continue;
        case u'\\':
        case u'[':
        case u']':
        case u'#':
        case u'|':
            out += QLatin1Char('\\');
            out += c;
            continue;
        case u'*':
        case u'_':
        case u'`':
        case u'~':
            if (keep == Keep::nothing || first)
                out += QLatin1Char('\\');
            out += c;
            continue;
        case u'-':
        case u'+':
        case u'=':
            if (first)
                out += QLatin1Char('\\');
            out += c;
            continue;
        default:
            break;
        }
        if (first && u >= u'0' && u <= u'9') {
            // "1." or "1)" at a line's start is an ordered list.
            while (i < s.size() && s.at(i).unicode() >= u'0' && s.at(i).unicode() <= u'9')
                out += s.at(i++);
            if (i < s.size() && (s.at(i) == u'.' || s.at(i) == u')'))
                out += QLatin1Char('\\');
            --i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

QString markdownText(const QString& s) { return escapeMarkdown(s, Keep::nothing); }

QString markdownKeepingEmphasis(const QString& s) { return escapeMarkdown(s, Keep::emphasis); }

}  // namespace velmo::text
