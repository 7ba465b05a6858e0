#pragma once
// Korean text helpers.
#include <QString>

namespace velmo::Korean {

// The word followed by "로" or "으로", whichever its last sound takes.
QString withRo(const QString& word);

}  // namespace velmo::Korean
