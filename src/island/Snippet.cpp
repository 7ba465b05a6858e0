/*
 * Turns a card's snippet into a few preview lines. The text is split, anything but code is
 * filtered by prose(), leading blank lines go, and the cut to the line count comes last, so
 * dropped headings and table rules use up none of the allowance. The same kind test then picks
 * plain or Markdown styling.
 */
#include "island/Snippet.h"

#include <QRegularExpression>

#include "island/InlineMarkdown.h"

namespace velmo {

namespace {

QString trimmedSpaces(const QString& line) {
    qsizetype a = 0;
    qsizetype b = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (a < b && blank(line[a]))
        ++a;
    while (b > a && blank(line[b - 1]))
        --b;
    return line.mid(a, b - a);
}

bool isCode(const Card& card) { return card.kind == QLatin1String("code"); }

QStringList prose(const QStringList& all) {
    QStringList kept;
    for (const QString& line : all)
        if (!trimmedSpaces(line).startsWith(QLatin1Char('#')))
            kept.append(line);
    const bool anyText = std::any_of(kept.cbegin(), kept.cend(),
                                     [](const QString& l) { return !trimmedSpaces(l).isEmpty(); });
    // With headings as the only text, start again from the full list and strip just the marks: "##
    // Setup" becomes "Setup" instead of an empty preview.
    if (!anyText) {
        static const QRegularExpression heading(QStringLiteral("^\\s*#+\\s*"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        kept.clear();
        for (QString line : all)
            kept.append(line.remove(heading));
    }
    QStringList out;
    for (const QString& line : kept) {
        // The trimmed copy serves the tests; a line that is no table row keeps its indentation.
        const QString t = trimmedSpaces(line);
        QString shaped = line;
        if (t.startsWith(QLatin1Char('|'))) {
            static const QRegularExpression rule(QStringLiteral("^[|\\-: ]*$"));
            if (rule.match(t).hasMatch())
                continue;
            QStringList cells;
            // "| Name | Age |" becomes "Name · Age". Empty cells are dropped, so later cells move
            // up.
            for (const QString& piece : t.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                const QString cell = piece.trimmed();
                if (!cell.isEmpty())
                    cells.append(cell);
            }
            shaped = cells.join(QStringLiteral(" · "));
        }
        if (!trimmedSpaces(shaped).isEmpty())
            out.append(shaped);
    }
    return out;
}

}  // namespace

QString Snippet::lines(const Card& card, int lines) {
    QStringList all = card.snippet.split(QLatin1Char('\n'));
    if (!isCode(card))
        all = prose(all);
    // This matters for code, which skips prose() and may still begin with blank lines.
    while (!all.isEmpty() && trimmedSpaces(all.first()).isEmpty())
        all.removeFirst();
    // A negative count is raised to 0 because mid() would take a negative length as the whole
    // rest.
    return all.mid(0, qMax(0, lines)).join(QLatin1Char('\n'));
}

StyledText Snippet::text(const Card& card, int count) {
    const QString shaped = lines(card, count);
    return isCode(card) ? StyledText::plain(shaped) : InlineMarkdown::read(shaped);
}

int Snippet::lineCount(const QString& kind, bool large) {
    if (kind == QLatin1String("code"))
        return large ? 8 : 5;
    return 3;
}

}  // namespace velmo
