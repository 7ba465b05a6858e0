/*
 * Prepares answer text for display in a QTextDocument. First styled drops web addresses, reads the
 * inline markdown and turns bracketed citations into marked digits; then fill writes the resulting
 * runs with their fonts and colours. The two steps are linked by the mark style, which tells fill
 * which characters are citations.
 */
#include "island/Citations.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include "design/ScaledFont.h"
#include "island/InlineMarkdown.h"

namespace velmo {

QString Citations::withoutAddresses(const QString& text) {
    // Unicode properties, so that \s also takes the white space beyond ASCII.
    static const QRegularExpression web(QStringLiteral("\\s*\\(?https?://[^\\s)]+\\)?"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.remove(web);
    return out;
}

StyledText Citations::styled(const QString& text, double size) {
    Q_UNUSED(size);
    StyledText out = InlineMarkdown::read(withoutAddresses(text));
    // Only [1] to [9] become marks; [10] matches none of these patterns and stays as text.
    for (int k = 1; k <= 9; ++k) {
        const QString mark = QLatin1Char('[') + QString::number(k) + QLatin1Char(']');
        StyledText::Style style;
        style.mark = k;
        qsizetype at = 0;
        while ((at = out.text.indexOf(mark, at, Qt::CaseSensitive)) >= 0) {
            // Three characters become two, a thin space and the digit. In "See [2]." the match is
            // at 4, the new pair fills 4 and 5, and the search resumes at 6. Styles are per
            // character, so the same cut and insert must be made there or later styles would
            // shift.
            out.text.replace(at, 3, QChar(0x2009) + QString::number(k));
            out.styles.remove(at, 3);
            out.styles.insert(at, 2, style);
            at += 2;
        }
    }
    return out;
}

QFont Citations::markFont(const QFont& body, double size) {
    QFont f = ScaledFont::make({markSize(size), QFont::DemiBold, ScaledFont::Default, false}, 1);
    // Uses the body's font families, falling back to its single family name when the list is
    // empty.
    f.setFamilies(body.families().isEmpty() ? QStringList{body.family()} : body.families());
    return f;
}

void Citations::fill(QTextDocument& document, const StyledText& text, const QFont& body, const QColor& color,
                     double size) {
    // Clearing first makes a refill replace the old text instead of adding to it.
    document.clear();
    QTextCursor cursor(&document);
    QFont mono = ScaledFont::make({size, body.weight(), ScaledFont::Monospaced, false}, 1);
    mono.setLetterSpacing(body.letterSpacingType(), body.letterSpacing());
    for (const StyledText::Run& run : text.runs()) {
        QTextCharFormat format;
        if (run.style.mark) {
            format.setFont(markFont(body, size));
            // The digit is invisible but still takes up its width in the line.
            format.setForeground(Qt::transparent);
        } else {
            format.setFont(run.style.code ? mono : body);
            format.setForeground(color);
            // These overrides must follow setFont, which writes all the font properties and would
            // undo them.
            if (run.style.bold)
                format.setFontWeight(QFont::Bold);
            if (run.style.italic)
                format.setFontItalic(true);
            if (run.style.strike)
                format.setFontStrikeOut(true);
        }
        cursor.insertText(run.text, format);
    }
}

}  // namespace velmo
