#pragma once
// The word being played: a transcript line's key and the index into its words, or -1 when
// the line has no words and is current by its audio offset alone.
#include <QString>

namespace velmo {

struct CurrentWord {
    QString line;
    int word = -1;

    bool operator==(const CurrentWord&) const = default;
};

}  // namespace velmo
