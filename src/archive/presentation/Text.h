#pragma once
// Small text rules shared by the archive: which characters count as white space, trimming,
// user-perceived characters and the folding used for name matching.
#include <QString>
#include <QStringList>

namespace velmo::text {

// Calls f(char32_t) for every Unicode scalar value of s (a lone surrogate as itself).
template <typename F>
void forEachScalar(QStringView s, F f) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            ++i;
        } else {
            f(static_cast<char32_t>(u));
        }
    }
}

bool isBlank(char32_t c);               // spaces and tabs
bool isWhiteOrNewline(char32_t c);      // spaces, tabs and line breaks

QString trimBlanks(const QString& s);   // spaces and tabs only
QString trimWhite(const QString& s);    // spaces, tabs and line breaks

// User-perceived characters (grapheme clusters).
QStringList graphemes(const QString& s);
int graphemeCount(const QString& s);

// Outside text (a title, a name, a note, a question) as it goes into Markdown: it reads
// the same in a viewer and does nothing there. No image is fetched and no link, heading,
// list, table or HTML is made; "&", "<" and ">" become character references, Markdown's
// syntax characters are backslash-escaped where they would act.
QString markdownText(const QString& s);
// The same for an answer, placed after its question on a line, whose own emphasis (bold,
// italic, code, struck), as the app shows it, stays; everything else is escaped as above.
QString markdownKeepingEmphasis(const QString& s);

// Case-, accent- and width-insensitive form for containment tests. Hangul syllables stay
// whole, so "기" is not found inside "김".
QString fold(const QString& s);

}  // namespace velmo::text
