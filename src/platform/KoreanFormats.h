#pragma once
// Velmo speaks Korean whatever the session's locale, and so does what Qt formats by itself:
// the file dialogs' sizes, kinds and dates. Qt reads the locale variables once, while the
// application object is made, so they are lent to it then (`lend()`) and given back at once
// afterwards (`giveBack()`): the programs Velmo starts for the user get the session's own.
#include <QByteArray>
#include <map>

namespace velmo::KoreanFormats {

// Locale variables by name; a variable that is not set is absent.
using Variables = std::map<QByteArray, QByteArray>;

// The locale variables Qt reads, with the values the session gave them.
Variables session();
// What Qt is to read instead: dates and Qt's own words in Korean, the rest of the session's
// choice as it was (a LC_ALL, which would override the Korean categories, is spread over
// the categories it stood for).
Variables forQt(const Variables& session);

// Before the application object is made: the environment holds forQt(session()).
void lend();
// After: the session's variables are back (for the C library too), and QLocale() is Korean.
void giveBack();

}  // namespace velmo::KoreanFormats
