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

QString markdownText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace velmo::text
