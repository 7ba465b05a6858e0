#pragma once
// Qt's own texts (the file dialogs' "Look in:", "Save", "Cancel", the folders' kind and the
// like) in Korean,
// whatever the session's language: the whole interface is Korean. The catalogue is Qt's
// own, from its translations folder.
#include <QString>

namespace velmo::QtTexts {

// Installs the catalogue into the application, once per process; false (and a log line)
// when it cannot be read.
bool install();

// The folder Qt's catalogues are read from.
QString folder();

}  // namespace velmo::QtTexts
